// The connection to the Task Scheduler that both workers open and close.
#include "logonstart_internal.h"

// Trace formats for the disabling worker, one for each connection step that can fail; each takes
// the failing HRESULT through %x.
const ConnectionTexts kDisableConnectionTexts = {
    L"<LogonStart> DisableLogonStartup - CoInitializeEx failed: %x",
    L"<LogonStart> DisableLogonStartup - CoInitializeSecurity failed: %x",
    L"<LogonStart> DisableLogonStartup - Failed to CoCreate an instance of the TaskService class: %x",
    L"<LogonStart> DisableLogonStartup - ITaskService::Connect failed: %x",
    L"<LogonStart> DisableLogonStartup - Cannot get Root Folder pointer: %x",
};

// The same five steps worded for the enabling worker. OpenTaskSchedulerConnection reads either set
// by field, so both must keep the same field order.
const ConnectionTexts kEnableConnectionTexts = {
    L"<LogonStart> EnableLogonStartup - CoInitializeEx failed: %x",
    L"<LogonStart> EnableLogonStartup - CoInitializeSecurity failed: %x",
    L"<LogonStart> EnableLogonStartup - Failed to CoCreate an instance of the TaskService class: %x",
    L"<LogonStart> EnableLogonStartup - ITaskService::Connect failed: %x",
    L"<LogonStart> EnableLogonStartup - Cannot get Root Folder pointer: %x",
};

// S_FALSE means COM was already initialised on this thread, so process security is left as it is.
// RPC_E_CHANGED_MODE (the thread is in another apartment model) still goes on to
// CoInitializeSecurity.
ComStartStep DecideAfterCoInitializeEx(HRESULT result)
{
    if (result == S_FALSE)
        return ComStartStep::SkipSecurity;
    if (SUCCEEDED(result) || result == RPC_E_CHANGED_MODE)
        return ComStartStep::SetSecurity;
    return ComStartStep::Fail;
}

// RPC_E_TOO_LATE means process security was already set, which leaves COM usable, so only other
// failures stop the connection.
bool ContinuesAfterCoInitializeSecurity(HRESULT result)
{
    return SUCCEEDED(result) || result == RPC_E_TOO_LATE;
}

// Made() is false only when a non-empty text got no BSTR.
CallText::CallText(const wchar_t* text)
    : text_(SysAllocString(text)), made_(text_ != nullptr || text[0] == L'\0')
{
}

CallText::~CallText()
{
    SysFreeString(text_);
}

// Hands the BSTR to the caller, who must free it; the destructor then frees nothing.
BSTR CallText::Detach()
{
    BSTR text = text_;
    text_ = nullptr;
    return text;
}

HRESULT OpenTaskSchedulerConnection(const ConnectionTexts& texts,
                                    TaskSchedulerConnection& connection)
{
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ComStartStep step = DecideAfterCoInitializeEx(hr);
    if (step == ComStartStep::Fail) {
        LogonStartTrace(texts.coInitializeEx, hr);
        return hr;
    }
    if (step == ComStartStep::SetSecurity) {
        // Set before CoInitializeSecurity, so a failure there still leaves EndComUse to call
        // CoUninitialize.
        connection.uninitialize = true;
        hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr,
                                  RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IMPERSONATE,
                                  nullptr, EOAC_NONE, nullptr);
        if (!ContinuesAfterCoInitializeSecurity(hr)) {
            LogonStartTrace(texts.coInitializeSecurity, hr);
            return hr;
        }
    }

    // Cleared first, so CloseTaskSchedulerConnection never releases a value left over from
    // earlier.
    connection.service = nullptr;
    hr = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                          IID_ITaskService, reinterpret_cast<void**>(&connection.service));
    if (FAILED(hr)) {
        connection.service = nullptr;
        LogonStartTrace(texts.createService, hr);
        return hr;
    }

    // Empty VARIANTs ask Connect for the local computer under the caller's own account.
    VARIANT server, user, domain, password;
    VariantInit(&server);
    VariantInit(&user);
    VariantInit(&domain);
    VariantInit(&password);
    hr = connection.service->Connect(server, user, domain, password);
    if (FAILED(hr)) {
        LogonStartTrace(texts.connect, hr);
        return hr;
    }

    connection.rootFolder = nullptr;
    {
        // The root of the task folder tree.
        CallText root(L"\\");
        hr = root.Made() ? connection.service->GetFolder(root.Get(), &connection.rootFolder)
                         : E_OUTOFMEMORY;
    }
    // The folder pointer decides, not the code.
    if (!connection.rootFolder) {
        LogonStartTrace(texts.rootFolder, hr);
        return hr;
    }
    return S_OK;
}

void EndComUse(TaskSchedulerConnection& connection)
{
    // The flag is cleared before the call, so a second EndComUse on the same connection does not
    // uninitialise again.
    if (connection.uninitialize) {
        connection.uninitialize = false;
        CoUninitialize();
    }
}

void CloseTaskSchedulerConnection(TaskSchedulerConnection& connection)
{
    // The interfaces are released before CoUninitialize, while COM is still initialised on the
    // thread.
    ReleaseHeld(connection.service);
    ReleaseHeld(connection.rootFolder);
    EndComUse(connection);
}
