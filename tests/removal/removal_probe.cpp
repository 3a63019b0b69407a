// Calls the folder removal in a process of its own, so that a test can
// capture its debug output, run it under another token, or time it.
//   removal_probe remove PATH          RemoveFolder(PATH); PATH may be ""
//   removal_probe take-ownership PATH  exit code: TakeOwnership's result,
//                                      plus 2 when any privilege is still
//                                      enabled in the process token afterwards
#include "folder_removal.h"

#include <windows.h>

#include <cwchar>
#include <vector>

namespace {

bool AnyPrivilegeEnabled()
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    bool enabled = false;
    if (GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
        const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
        for (DWORD i = 0; i < privileges->PrivilegeCount; ++i)
            enabled = enabled || (privileges->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED);
    }
    CloseHandle(token);
    return enabled;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 100;
    if (wcscmp(argv[1], L"remove") == 0) {
        RemoveFolder(argv[2]);
        return 0;
    }
    if (wcscmp(argv[1], L"take-ownership") == 0) {
        int result = TakeOwnership(argv[2]);
        return result + (AnyPrivilegeEnabled() ? 2 : 0);
    }
    return 101;
}
