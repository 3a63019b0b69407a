// LogonStart's whole registration and deletion, run against the recording
// Task Scheduler stand-in. Wine 8's scheduler cannot serve these tests: it
// answers E_NOTIMPL for the logon trigger (ITriggerCollection::Create), for
// IPrincipal::put_LogonType/put_RunLevel and for
// ITaskSettings::get_IdleSettings, keeps no trigger, action or principal, and
// cannot be made to fail, or to wait, at a chosen call.
//
// This program defines LogonStartTrace itself, so it receives every message
// of the component with its "%x" value.

#include "expected_runs.h"
#include "logonstart.h"
#include "logonstart_internal.h"
#include "task_double.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

CRITICAL_SECTION g_traceLock;
std::vector<std::wstring> g_traces;

struct TraceLockInit {
    TraceLockInit() { InitializeCriticalSection(&g_traceLock); }
} g_traceLockInit;

std::wstring WithValue(const std::wstring& format, unsigned value)
{
    wchar_t hex[16];
    _snwprintf(hex, 16, L"%08X", value);
    hex[15] = L'\0';
    return format + L" [%x=0x" + hex + L"]";
}

std::vector<std::wstring> Traces()
{
    EnterCriticalSection(&g_traceLock);
    std::vector<std::wstring> copy = g_traces;
    LeaveCriticalSection(&g_traceLock);
    return copy;
}

void ClearTraces()
{
    EnterCriticalSection(&g_traceLock);
    g_traces.clear();
    LeaveCriticalSection(&g_traceLock);
}

}  // namespace

// Each message as its format, and for a "%x" format its value as
// " [%x=0x........]".
void LogonStartTrace(const wchar_t* format, ...)
{
    std::wstring text = format ? format : L"(null format)";
    if (format && wcsstr(format, L"%x")) {
        va_list args;
        va_start(args, format);
        text = WithValue(text, va_arg(args, unsigned));
        va_end(args);
    }
    EnterCriticalSection(&g_traceLock);
    g_traces.push_back(text);
    LeaveCriticalSection(&g_traceLock);
}

namespace {

// The table case running now, for the crash report below.
std::string g_currentCase;

// A fault on the worker thread would otherwise start Wine's debugger and
// hang the test until its time-out: report it and end the process instead.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info)
{
    fprintf(stderr, "\nUnhandled exception 0x%08lX at %p on thread %lu, during: %s\n",
            info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress,
            GetCurrentThreadId(), g_currentCase.c_str());
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

struct CrashReportInit {
    CrashReportInit() { SetUnhandledExceptionFilter(ReportCrash); }
} g_crashReportInit;

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

using expected::EnableRequest;
using taskdouble::OutObject;

const wchar_t kEnable[] = L"<LogonStart> EnableLogonStartup - ";
const wchar_t kDisable[] = L"<LogonStart> DisableLogonStartup - ";

class LogonStartWithTaskDouble : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(registration_.result(), S_OK);
        Restart();
    }
    void Restart()
    {
        taskdouble::Reset();
        ClearTraces();
    }
    static int Enable(const EnableRequest& r)
    {
        return EnableLogonStartup(r.taskName, r.author, r.description, r.programPath, r.allowParallelInstances);
    }
    // Every call came from one worker thread, not from the requesting one,
    // and nothing the double handed out is still held.
    static void ExpectOneWorkerAndNothingHeld()
    {
        std::set<DWORD> threads;
        for (const auto& e : taskdouble::Events())
            threads.insert(e.thread);
        EXPECT_EQ(threads.size(), 1u);
        EXPECT_EQ(threads.count(GetCurrentThreadId()), 0u);
        EXPECT_EQ(taskdouble::LiveObjects(), 0);
    }
    taskdouble::InProcessRegistration registration_;
};

// The definition a successful registration produces, and the order of every
// call and release; "(COM on)" at every release shows that CoUninitialize
// came after the last one.
TEST_F(LogonStartWithTaskDouble, RegistersTheLogonTaskDefinition)
{
    struct Case {
        EnableRequest request;
        bool taskExists;
    } cases[] = {
        {{L"Korvel Ambrevo", L"Dravinex Computer Inc.", L"Starts the tray program", L"C:\\Q\\Quellix.exe", 1}, true},
        // no registration info at all; no multiple-instances policy
        {{L"Korvel Ambrevo", nullptr, nullptr, L"C:\\Q\\Quellix.exe", 0}, false},
        // description alone; a flag of 7 still means parallel
        {{L"T", nullptr, L"Only a description", L"C:\\Q\\Quellix.exe", 7}, false},
        // empty texts are written as empty texts; quotes and what follows the
        // program stay in the path
        {{L"", L"", L"", L"\"C:\\Program Files\\Q\\Quellix.exe\" /tray  ", 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "task \"" << c.request.taskName << "\", path " << c.request.programPath);
        Restart();
        if (c.taskExists)
            taskdouble::AddTask(c.request.taskName);

        EXPECT_EQ(Enable(c.request), 0);

        EXPECT_EQ(expected::Canonical(taskdouble::EventTexts()), expected::EnableRun(c.request));
        EXPECT_EQ(Traces(), std::vector<std::wstring>());
        EXPECT_TRUE(taskdouble::HasTask(c.request.taskName));
        ExpectOneWorkerAndNothingHeld();
    }
}

// Deletion: the name reaches DeleteTask as given (empty too), a missing task
// is no failure, and the service is released before the root folder.
TEST_F(LogonStartWithTaskDouble, DeletesTheTask)
{
    for (const wchar_t* name : {L"Quellix", L""}) {
        SCOPED_TRACE(testing::Message() << "task \"" << name << "\"");
        Restart();
        EXPECT_EQ(DisableLogonStartup(name), 0);
        EXPECT_EQ(taskdouble::EventTexts(), expected::DisableRun(name));
        EXPECT_EQ(Traces(), std::vector<std::wstring>());
        ExpectOneWorkerAndNothingHeld();
    }
}

// Every failure that ends a run: its trace text and value, its result, and
// what it released - first those released right after the failing call (in
// order), then what the run still held (in any order) - all before
// CoUninitialize, with no call to the service after the failing one.
TEST_F(LogonStartWithTaskDouble, EachEndingFailureTracesReleasesAndReturnsItsCode)
{
    struct Ending {
        bool enable;
        const wchar_t* call;
        HRESULT injected;
        OutObject out;
        const wchar_t* words;
        std::vector<std::wstring> immediate;
        std::set<std::wstring> held;
    };
    const OutObject byResult = OutObject::ByResult;
    const std::set<std::wstring> folderAndDefinition = {L"ITaskFolder", L"ITaskDefinition"};
    const std::set<std::wstring> actionFolderDefinition = {L"IExecAction", L"ITaskFolder", L"ITaskDefinition"};
    const Ending endings[] = {
        // connection
        {true, L"IClassFactory::CreateInstance", E_ACCESSDENIED, byResult,
         L"Failed to CoCreate an instance of the TaskService class: %x", {}, {}},
        {true, L"ITaskService::Connect", (HRESULT)0x800706BA, byResult, L"ITaskService::Connect failed: %x", {},
         {L"ITaskService"}},
        {true, L"ITaskService::GetFolder", (HRESULT)0x80070003, byResult, L"Cannot get Root Folder pointer: %x", {},
         {L"ITaskService"}},
        {false, L"IClassFactory::CreateInstance", E_ACCESSDENIED, byResult,
         L"Failed to CoCreate an instance of the TaskService class: %x", {}, {}},
        {false, L"ITaskService::Connect", (HRESULT)0x800706BA, byResult, L"ITaskService::Connect failed: %x", {},
         {L"ITaskService"}},
        {false, L"ITaskService::GetFolder", (HRESULT)0x80070003, byResult, L"Cannot get Root Folder pointer: %x",
         {}, {L"ITaskService"}},
        // definition and registration
        {true, L"ITaskService::NewTask", E_OUTOFMEMORY, byResult, L"Cannot create the task definition: %x",
         {L"ITaskService"}, {L"ITaskFolder"}},
        {true, L"ITaskDefinition::get_RegistrationInfo", E_FAIL, byResult, L"Cannot get identification pointer: %x",
         {}, folderAndDefinition},
        {true, L"IRegistrationInfo::put_Author", E_INVALIDARG, byResult, L"Cannot put identification info: %x", {},
         {L"IRegistrationInfo", L"ITaskFolder", L"ITaskDefinition"}},
        {true, L"IRegistrationInfo::put_Description", E_INVALIDARG, byResult, L"Cannot put task description: %x",
         {}, {L"IRegistrationInfo", L"ITaskFolder", L"ITaskDefinition"}},
        {true, L"ITaskDefinition::get_Triggers", E_FAIL, byResult, L"Cannot get trigger collection: %x", {},
         folderAndDefinition},
        {true, L"ITriggerCollection::Create", E_NOTIMPL, byResult, L"Cannot add logon trigger to the Task %x",
         {L"ITriggerCollection"}, folderAndDefinition},
        {true, L"ITaskDefinition::get_Principal", E_FAIL, byResult, L"Cannot get principal pointer: %x", {},
         folderAndDefinition},
        {true, L"IPrincipal::put_RunLevel", E_NOTIMPL, byResult, L"Cannot put principal run level: %x",
         {L"IPrincipal"}, folderAndDefinition},
        {true, L"ITaskDefinition::get_Settings", E_FAIL, byResult, L"Cannot get settings pointer: %x", {},
         folderAndDefinition},
        {true, L"ITaskSettings::get_IdleSettings", E_NOTIMPL, byResult, L"Cannot put setting info: %x",
         {L"ITaskSettings"}, folderAndDefinition},
        {true, L"ITaskDefinition::get_Actions", E_FAIL, byResult, L"Cannot get Task collection pointer: %x", {},
         folderAndDefinition},
        {true, L"IActionCollection::Create", E_OUTOFMEMORY, byResult, L"Cannot create ActionCollection: %x",
         {L"IActionCollection"}, folderAndDefinition},
        {true, L"IExecAction::QueryInterface", E_NOINTERFACE, byResult, L"Cannot get IID_IExecAction Interface: %x",
         {L"IExecAction"}, folderAndDefinition},
        {true, L"IExecAction::put_Path", E_INVALIDARG, byResult, L"Cannot set path of executable: %x", {},
         actionFolderDefinition},
        {true, L"IExecAction::put_Arguments", E_INVALIDARG, byResult, L"Cannot set arguments of executable: %x", {},
         actionFolderDefinition},
        {true, L"ITaskFolder::RegisterTaskDefinition", E_ACCESSDENIED, byResult, L"Error saving the Task : %x", {},
         actionFolderDefinition},
    };
    const EnableRequest request = {L"Korvel Ambrevo", L"Author", L"Description", L"C:\\Q\\Quellix.exe", 1};
    for (const Ending& e : endings) {
        std::wstring label = std::wstring(e.enable ? L"Enable, " : L"Disable, ") + e.call;
        SCOPED_TRACE(testing::Message() << label << " -> " << std::hex << (unsigned)e.injected);
        g_currentCase = Narrow(label) + " -> " + std::to_string((unsigned)e.injected);
        Restart();
        const wchar_t* taskName = e.enable ? request.taskName : L"Quellix";
        taskdouble::AddTask(taskName);
        taskdouble::Inject(e.call, e.injected, e.out);

        int result = e.enable ? Enable(request) : DisableLogonStartup(taskName);

        EXPECT_EQ(result, (int)e.injected);
        std::wstring text = std::wstring(e.enable ? kEnable : kDisable) + e.words;
        EXPECT_EQ(Traces(), std::vector<std::wstring>{WithValue(text, (unsigned)e.injected)});

        std::vector<std::wstring> events = taskdouble::EventTexts();
        size_t failing = events.size();
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i].rfind(std::wstring(e.call) + L"(", 0) == 0)
                failing = i;
        ASSERT_LT(failing, events.size()) << "the double was not reached";
        std::vector<std::wstring> after(events.begin() + failing + 1, events.end());
        std::vector<std::wstring> immediate;
        std::multiset<std::wstring> held;
        for (size_t i = 0; i < after.size(); ++i) {
            const std::wstring prefix = L"release ", suffix = L" (COM on)";
            bool isRelease = after[i].rfind(prefix, 0) == 0 && after[i].size() > prefix.size() + suffix.size() &&
                             after[i].compare(after[i].size() - suffix.size(), suffix.size(), suffix) == 0;
            ASSERT_TRUE(isRelease) << "after the failing call: " << testing::PrintToString(after[i]);
            std::wstring kind = after[i].substr(prefix.size(), after[i].size() - prefix.size() - suffix.size());
            if (i < e.immediate.size())
                immediate.push_back(kind);
            else
                held.insert(kind);
        }
        EXPECT_EQ(immediate, e.immediate);
        EXPECT_EQ(held, std::multiset<std::wstring>(e.held.begin(), e.held.end()));
        // An ending after the deletion leaves no task of that name behind.
        bool deleted = false;
        for (const std::wstring& event : events)
            deleted = deleted || event.rfind(L"ITaskFolder::DeleteTask(", 0) == 0;
        EXPECT_EQ(taskdouble::HasTask(taskName), !deleted);
        ExpectOneWorkerAndNothingHeld();
    }
}

// Failures that the run only traces or ignores: the run goes on exactly as
// without them and ends with 0; only put_Id and put_LogonType are traced.
TEST_F(LogonStartWithTaskDouble, FailuresThatDoNotEndTheRun)
{
    struct Passed {
        bool enable;
        const wchar_t* call;
        HRESULT injected;
        OutObject out;
        const wchar_t* words;  // null: no trace
    };
    const OutObject byResult = OutObject::ByResult;
    const Passed cases[] = {
        {true, L"IPrincipal::put_Id", E_INVALIDARG, byResult, L"Cannot put the principal ID: %x"},
        {true, L"IPrincipal::put_LogonType", E_NOTIMPL, byResult, L"Cannot put principal logon type: %x"},
        {true, L"ITaskSettings::put_AllowHardTerminate", E_FAIL, byResult, nullptr},
        {true, L"ITaskSettings::put_DisallowStartIfOnBatteries", E_FAIL, byResult, nullptr},
        {true, L"ITaskSettings::put_StopIfGoingOnBatteries", E_FAIL, byResult, nullptr},
        {true, L"ITaskSettings::put_ExecutionTimeLimit", E_INVALIDARG, byResult, nullptr},
        {true, L"ITaskSettings::put_MultipleInstances", E_FAIL, byResult, nullptr},
        {true, L"IIdleSettings::put_StopOnIdleEnd", E_FAIL, byResult, nullptr},
        {true, L"ITaskFolder::DeleteTask", E_ACCESSDENIED, byResult, nullptr},
        {true, L"ITaskFolder::RegisterTaskDefinition", S_FALSE, byResult, nullptr},
        {false, L"ITaskFolder::DeleteTask", E_ACCESSDENIED, byResult, nullptr},
    };
    const EnableRequest request = {L"Korvel Ambrevo", L"Author", nullptr, L"C:\\Q\\Quellix.exe", 1};
    for (const Passed& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.enable ? "Enable, " : "Disable, ") << c.call);
        g_currentCase = (c.enable ? "Enable, " : "Disable, ") + Narrow(c.call);
        Restart();
        taskdouble::Inject(c.call, c.injected, c.out);

        int result = c.enable ? Enable(request) : DisableLogonStartup(L"Quellix");

        EXPECT_EQ(result, 0);
        std::vector<std::wstring> traces;
        if (c.words)
            traces.push_back(WithValue(std::wstring(kEnable) + c.words, (unsigned)c.injected));
        EXPECT_EQ(Traces(), traces);
        EXPECT_EQ(expected::Canonical(taskdouble::EventTexts()),
                  c.enable ? expected::EnableRun(request) : expected::DisableRun(L"Quellix"));
        ExpectOneWorkerAndNothingHeld();
    }
}

// The connection tests whether a root folder came back, not the result code:
// a failure code with a folder goes on; a success code without one ends the
// run with that code (here 0 and S_FALSE), traced, the service released.
TEST_F(LogonStartWithTaskDouble, RootFolderPointerDecidesNotTheResult)
{
    struct Case {
        bool enable;
        HRESULT result;
        OutObject out;
    } cases[] = {
        {true, E_FAIL, OutObject::Always},
        {false, E_FAIL, OutObject::Always},
        {true, S_OK, OutObject::None},
        {false, S_FALSE, OutObject::None},
    };
    const EnableRequest request = {L"Korvel Ambrevo", L"Author", nullptr, L"C:\\Q\\Quellix.exe", 1};
    for (const Case& c : cases) {
        bool folderGiven = c.out == OutObject::Always;
        SCOPED_TRACE(testing::Message() << (c.enable ? "Enable" : "Disable") << ", result " << c.result
                                        << (folderGiven ? " with" : " without") << " a folder");
        g_currentCase = std::string(c.enable ? "Enable" : "Disable") + (folderGiven ? " with" : " without") +
                        " a folder, result " + std::to_string(c.result);
        Restart();
        taskdouble::Inject(L"ITaskService::GetFolder", c.result, c.out);

        int result = c.enable ? Enable(request) : DisableLogonStartup(L"Quellix");

        if (folderGiven) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Traces(), std::vector<std::wstring>());
            EXPECT_EQ(expected::Canonical(taskdouble::EventTexts()),
                      c.enable ? expected::EnableRun(request) : expected::DisableRun(L"Quellix"));
        } else {
            EXPECT_EQ(result, (int)c.result);
            std::wstring text = std::wstring(c.enable ? kEnable : kDisable) + L"Cannot get Root Folder pointer: %x";
            EXPECT_EQ(Traces(), std::vector<std::wstring>{WithValue(text, (unsigned)c.result)});
            std::vector<std::wstring> events = expected::Connection();
            events.push_back(expected::Released(L"ITaskService"));
            EXPECT_EQ(taskdouble::EventTexts(), events);
        }
        ExpectOneWorkerAndNothingHeld();
    }
}

struct HeldRequest {
    bool enable;
    EnableRequest request;
    int result = -2;
};

DWORD WINAPI RunHeldRequest(void* param)
{
    auto* held = static_cast<HeldRequest*>(param);
    const EnableRequest& r = held->request;
    held->result = held->enable
                       ? EnableLogonStartup(r.taskName, r.author, r.description, r.programPath,
                                            r.allowParallelInstances)
                       : DisableLogonStartup(r.taskName);
    return 0;
}

// While a request is held inside the service, requests of both kinds from
// another thread are refused with their own busy text and leave the running
// request alone; afterwards two requests in a row are both accepted.
TEST_F(LogonStartWithTaskDouble, RefusesWhileARequestIsRunning)
{
    for (bool enableHeld : {true, false}) {
        SCOPED_TRACE(enableHeld ? "Enable held" : "Disable held");
        Restart();
        HeldRequest held{enableHeld, {L"Korvel Ambrevo", L"Author", nullptr, L"C:\\Q\\Quellix.exe", 1}};
        taskdouble::HoldCall(L"ITaskService::Connect");
        HANDLE thread = CreateThread(nullptr, 0, RunHeldRequest, &held, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_TRUE(taskdouble::WaitUntilHeld(60000));
        // The requesting thread sets the busy mark right after starting the
        // worker; the worker needs far longer to reach Connect. A margin all
        // the same, so that a slow requesting thread cannot fake a fault.
        Sleep(100);

        EXPECT_EQ(EnableLogonStartup(L"Other", L"X", L"Y", L"C:\\other.exe", 0), -1);
        EXPECT_EQ(DisableLogonStartup(L"Other"), -1);
        EXPECT_EQ(Traces(), (std::vector<std::wstring>{
                                std::wstring(kEnable) + L"The module is busy in handling other request",
                                std::wstring(kDisable) + L"The module is busy in handling other request"}));

        taskdouble::ReleaseHeldCall();
        ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
        CloseHandle(thread);
        EXPECT_EQ(held.result, 0);
        EXPECT_EQ(expected::Canonical(taskdouble::EventTexts()),
                  enableHeld ? expected::EnableRun(held.request) : expected::DisableRun(held.request.taskName));
        ExpectOneWorkerAndNothingHeld();

        Restart();
        EXPECT_EQ(Enable(held.request), 0);
        EXPECT_EQ(DisableLogonStartup(L"Quellix"), 0);
        std::vector<std::wstring> both = expected::EnableRun(held.request);
        std::vector<std::wstring> second = expected::DisableRun(L"Quellix");
        both.insert(both.end(), second.begin(), second.end());
        EXPECT_EQ(expected::Canonical(taskdouble::EventTexts()), both);
        EXPECT_EQ(Traces(), std::vector<std::wstring>());
    }
}

}  // namespace
