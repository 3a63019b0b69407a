#include "server_registration.h"

#include "testbed.h"

namespace {

const wchar_t kServerKey[] =
    L"Software\\Classes\\CLSID\\{0F87369F-A4E5-4CFC-BD3E-73E6154572DD}\\InprocServer32";
const wchar_t kBackupKey[] = L"Software\\QuellixTest\\TaskDoubleOriginal";

}  // namespace

ServerRegistration::ServerRegistration(const std::wstring& dllPath)
{
    using namespace testbed;
    DWORD type = 0;
    if (ReadString(HKEY_LOCAL_MACHINE, kBackupKey, L"Server", &server_, &type)) {
        hadOriginal_ = true;  // left behind by a run that died while registered
        serverType_ = type;
        ReadString(HKEY_LOCAL_MACHINE, kBackupKey, L"ThreadingModel", &threadingModel_);
    } else if (ReadString(HKEY_LOCAL_MACHINE, kServerKey, L"", &server_, &type)) {
        hadOriginal_ = true;
        serverType_ = type;
        ReadString(HKEY_LOCAL_MACHINE, kServerKey, L"ThreadingModel", &threadingModel_);
        WriteString(HKEY_LOCAL_MACHINE, kBackupKey, L"Server", server_, serverType_);
        WriteString(HKEY_LOCAL_MACHINE, kBackupKey, L"ThreadingModel", threadingModel_);
    }
    ok_ = WriteString(HKEY_LOCAL_MACHINE, kServerKey, L"", dllPath) &&
          WriteString(HKEY_LOCAL_MACHINE, kServerKey, L"ThreadingModel", L"Both");
}

ServerRegistration::~ServerRegistration()
{
    using namespace testbed;
    if (hadOriginal_) {
        WriteString(HKEY_LOCAL_MACHINE, kServerKey, L"", server_, serverType_);
        if (threadingModel_.empty())
            DeleteValue(HKEY_LOCAL_MACHINE, kServerKey, L"ThreadingModel");
        else
            WriteString(HKEY_LOCAL_MACHINE, kServerKey, L"ThreadingModel", threadingModel_);
    } else {
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kServerKey);
    }
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kBackupKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\QuellixTest");  // only when empty
}
