// The registering half's front: its request variables and EnableLogonStartup.
#include "logonstart.h"
#include "logonstart_internal.h"

// These are read by the worker thread, not passed to it. Each one keeps the last request's value
// after that request ends.
const wchar_t* LogonStartAuthor = nullptr;
const wchar_t* LogonStartDescription = nullptr;
const wchar_t* LogonStartProgramPath = nullptr;
int LogonStartParallelInstances = 1;

int EnableLogonStartup(const wchar_t* taskName, const wchar_t* author,
                       const wchar_t* description, const wchar_t* programPath,
                       int allowParallelInstances)
{
    // A refused call returns before any request variable is written.
    if (!taskName || !programPath) {
        LogonStartTrace(L"<LogonStart> EnableLogonStartup - Parameter is invalided");
        return -1;
    }
    if (!IsLogonStartSupported()) {
        LogonStartTrace(L"<LogonStart> EnableLogonStartup - The function is unsupported for this OS");
        return -1;
    }
    if (LogonStartWorkerThread) {
        LogonStartTrace(L"<LogonStart> EnableLogonStartup - The module is busy in handling other request");
        return -1;
    }
    // Only the pointers are stored, not the texts. They remain valid because RunLogonStartWorker
    // waits for the worker to end before this call returns.
    LogonStartTaskName = taskName;
    LogonStartAuthor = author;
    LogonStartDescription = description;
    LogonStartProgramPath = programPath;
    LogonStartParallelInstances = allowParallelInstances;
    return RunLogonStartWorker(EnableLogonStartupWorker);
}
