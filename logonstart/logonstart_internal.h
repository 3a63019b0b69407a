#pragma once
// LogonStart's inner pieces: the request variables that carry one request to
// its worker thread, the workers, the trace hook, the Task Scheduler
// connection and the COM start-up decisions. The tests include this header.

#include <windows.h>
#include <taskschd.h>

// ---- Request state (one set per program) ----------------------------------
// Busy mark: the handle of the running worker, null while idle. Only the two
// operations touch it.
extern HANDLE LogonStartWorkerThread;
extern const wchar_t* LogonStartTaskName;
// Registering half only.
extern const wchar_t* LogonStartAuthor;          // null: not written
extern const wchar_t* LogonStartDescription;     // null: not written
extern const wchar_t* LogonStartProgramPath;
extern int LogonStartParallelInstances;          // non-zero: parallel instances

// ---- Trace hook -------------------------------------------------------------
// Receives every message of the component: a printf-style format and, for the
// workers' texts, one 32-bit result code for its "%x". The shipped definition
// discards everything; it sits alone in its own file so that a test program
// can supply its own definition at link time.
void LogonStartTrace(const wchar_t* format, ...);

// 1 when GetVersion reports a major version of 6 or more (any platform).
int IsLogonStartSupported();

// Starts `worker`, waits for it without a time limit and returns its exit
// code; sets and clears the busy mark around it. A thread that cannot be
// started gives the Win32 error as an HRESULT, without waiting.
int RunLogonStartWorker(LPTHREAD_START_ROUTINE worker);

// ---- Workers (thread procedures; the parameter is not read) ----------------
DWORD WINAPI DisableLogonStartupWorker(LPVOID);
DWORD WINAPI EnableLogonStartupWorker(LPVOID);

// ---- COM start-up decisions ------------------------------------------------
// What a worker does after CoInitializeEx(MTA) answered `result`.
enum class ComStartStep {
    SetSecurity,     // started (or apartment mismatch): uninitialize at the end
    SkipSecurity,    // S_FALSE: COM already running here; no uninitialize
    Fail,            // end the worker with the result
};
ComStartStep DecideAfterCoInitializeEx(HRESULT result);
// Whether a worker goes on after CoInitializeSecurity answered `result`:
// success, or RPC_E_TOO_LATE (security was set earlier in the process).
bool ContinuesAfterCoInitializeSecurity(HRESULT result);

// ---- Task Scheduler connection ----------------------------------------------
// The failure texts of the connection steps for one operation.
struct ConnectionTexts {
    const wchar_t* coInitializeEx;
    const wchar_t* coInitializeSecurity;
    const wchar_t* createService;
    const wchar_t* connect;
    const wchar_t* rootFolder;
};
extern const ConnectionTexts kDisableConnectionTexts;
extern const ConnectionTexts kEnableConnectionTexts;

struct TaskSchedulerConnection {
    ITaskService* service = nullptr;
    ITaskFolder* rootFolder = nullptr;
    bool uninitialize = false;    // CoUninitialize when the worker ends
};

// Starts COM on the calling thread, sets the process's COM security unless it
// is set already, connects to the local Task Scheduler and opens the root
// folder "\". The connection is open only when `connection.rootFolder` is set;
// otherwise the result is the failing step's code, traced with its text (it
// may be a success code: a GetFolder that answers S_OK without a folder), and
// `connection` holds what was taken, for the closing rule.
HRESULT OpenTaskSchedulerConnection(const ConnectionTexts& texts,
                                    TaskSchedulerConnection& connection);

// Releases an interface still held, once, and forgets it.
template <typename Interface>
void ReleaseHeld(Interface*& held)
{
    if (held) {
        held->Release();
        held = nullptr;
    }
}

// Last step of the closing rule: ends the thread's COM use when the
// connection started it. No interface may be released after this.
void EndComUse(TaskSchedulerConnection& connection);

// The closing rule for a worker that holds only the connection: the service,
// then the root folder, then EndComUse.
void CloseTaskSchedulerConnection(TaskSchedulerConnection& connection);

// A BSTR for one call. Holds null when the text could not be made; for an
// empty text that is harmless (COM reads a null BSTR as empty), otherwise
// `Made()` is false and the call must be treated as failing with E_OUTOFMEMORY.
class CallText {
public:
    explicit CallText(const wchar_t* text);
    ~CallText();
    CallText(const CallText&) = delete;
    CallText& operator=(const CallText&) = delete;
    bool Made() const { return made_; }
    BSTR Get() const { return text_; }
    // Hands the string over (e.g. to a VARIANT, whose clearing frees it).
    BSTR Detach();
private:
    BSTR text_;
    bool made_;
};
