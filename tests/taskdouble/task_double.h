#pragma once
// A recording stand-in for the Task Scheduler 2.0 service (CLSID_TaskScheduler).
//
// Why it exists: Wine 8's scheduler answers E_NOTIMPL for a logon trigger
// (ITriggerCollection::Create), for IPrincipal::put_LogonType/put_RunLevel and
// for ITaskSettings::get_IdleSettings, and it stores no trigger, action or
// principal. A full registration therefore cannot run, nor be observed,
// against Wine's own service. This double answers every call that the
// logon-start code makes, records each one with its arguments, and can fail or
// hold any named call.
//
// Events are texts, in call order:
//   "ITaskService::Connect(VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_EMPTY)"
//   "ITaskFolder::DeleteTask(\"Korvel Ambrevo\", 0)"
//   "release ITaskService (COM on)"   - an object's count fell to 0, and
//                                       whether COM was still initialized on
//                                       the releasing thread ("COM off")
//   "release ITaskService (below zero)" - released once too often
//   "IRegistrationInfo::get_Version (not implemented)" - a method the code
//                                       under test has no business calling
// A BSTR argument is shown quoted, or null; "(not a BSTR)" follows a text
// whose length prefix does not match it. VARIANTs are "VT_EMPTY" or
// "VT_BSTR \"text\"" (other types by number). A call's name for injection and
// holding is the text before the parenthesis, e.g. "ITaskService::Connect";
// the class factory's is "IClassFactory::CreateInstance" and the action's
// interface query "IExecAction::QueryInterface" (only queries for the Task
// Scheduler's own interfaces are recorded).

#include <windows.h>

#include <string>
#include <vector>

namespace taskdouble {

struct Event {
    std::wstring text;
    DWORD thread;  // the calling thread
};

// What a call hands back through its out-pointer.
enum class OutObject {
    ByResult,  // an object when the result is a success, none otherwise
    None,      // never an object (e.g. a folder look-up that "succeeds" empty)
    Always,    // an object even with a failure result
};

// Forgets events, injections, holds and registered tasks.
void Reset();
std::vector<Event> Events();
std::vector<std::wstring> EventTexts();

// Every later call of `call` returns `hr` (instead of its normal result).
void Inject(const std::wstring& call, HRESULT hr, OutObject out = OutObject::ByResult);

// The next call of `call` (once) blocks until ReleaseHeldCall.
void HoldCall(const std::wstring& call);
bool WaitUntilHeld(DWORD timeoutMs);
void ReleaseHeldCall();

// The root folder's tasks, by name (compared without regard to case). Deleting
// a missing task gives 0x80070002; TASK_CREATE over an existing one 0x800700B7.
void AddTask(const std::wstring& name);
bool HasTask(const std::wstring& name);

// Objects of the double whose count has not fallen to 0.
long LiveObjects();

// Also appends each event, as a UTF-8 line, to this file (empty: none).
void SetLogFile(const std::wstring& path);

// The class object (not counted, never deleted).
IClassFactory* Factory();

// Registers Factory() for CLSID_TaskScheduler from a helper thread that
// enters the multithreaded apartment and stays there until destruction, so
// that CoCreateInstance on any MTA thread of this process gets the double.
class InProcessRegistration {
public:
    InProcessRegistration();
    ~InProcessRegistration();
    InProcessRegistration(const InProcessRegistration&) = delete;
    InProcessRegistration& operator=(const InProcessRegistration&) = delete;
    HRESULT result() const { return result_; }

private:
    static DWORD WINAPI Run(void* self);
    HANDLE ready_ = nullptr;
    HANDLE stop_ = nullptr;
    HANDLE thread_ = nullptr;
    HRESULT result_ = E_FAIL;
};

}  // namespace taskdouble
