// The deleting half's front: the shared request state, the version test, the
// worker start and DisableLogonStartup.
#include "logonstart.h"
#include "logonstart_internal.h"

HANDLE LogonStartWorkerThread = nullptr;
const wchar_t* LogonStartTaskName = nullptr;

int IsLogonStartSupported()
{
    // Only the major version counts, whatever the platform.
    return LOBYTE(LOWORD(GetVersion())) >= 6 ? 1 : 0;
}

int RunLogonStartWorker(LPTHREAD_START_ROUTINE worker)
{
    DWORD threadId = 0;
    LogonStartWorkerThread = CreateThread(nullptr, 0, worker, nullptr, 0, &threadId);
    if (!LogonStartWorkerThread) {
        // Nothing ran: report that rather than the preset 0, which would
        // read as success. The busy mark is still clear.
        DWORD error = GetLastError();
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    WaitForSingleObject(LogonStartWorkerThread, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeThread(LogonStartWorkerThread, &exitCode);
    CloseHandle(LogonStartWorkerThread);
    LogonStartWorkerThread = nullptr;
    return static_cast<int>(exitCode);
}

int DisableLogonStartup(const wchar_t* taskName)
{
    if (!taskName) {
        LogonStartTrace(L"<LogonStart> DisableLogonStartup - Parameter is invalided");
        return -1;
    }
    if (!IsLogonStartSupported()) {
        LogonStartTrace(L"<LogonStart> DisableLogonStartup - The function is unsupported for this OS");
        return -1;
    }
    if (LogonStartWorkerThread) {
        LogonStartTrace(L"<LogonStart> DisableLogonStartup - The module is busy in handling other request");
        return -1;
    }
    LogonStartTaskName = taskName;
    return RunLogonStartWorker(DisableLogonStartupWorker);
}
