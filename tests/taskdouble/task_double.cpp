// The Task Scheduler 2.0 stand-in: see task_double.h for why it exists.
//
// Each object that the double hands out is new and owned by the caller alone
// (the definition keeps no COM reference to its parts), so an object's count
// falling to 0 is exactly the caller's last release. Objects are never freed:
// a release too many is recorded instead of touching freed memory.

#include "task_double.h"

#include <taskschd.h>

#include <map>
#include <set>

namespace taskdouble {
namespace {

struct Injection {
    HRESULT hr;
    OutObject out;
};

struct State {
    CRITICAL_SECTION lock;
    std::vector<Event> events;
    std::map<std::wstring, Injection> injections;
    std::set<std::wstring> tasks;  // upper-cased names
    std::wstring heldCall;
    std::wstring logFile;
    HANDLE heldReached;
    HANDLE heldReleased;
    State()
    {
        InitializeCriticalSection(&lock);
        heldReached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        heldReleased = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
};

State& S()
{
    static State* state = new State;  // never destroyed: objects may outlive statics
    return *state;
}

volatile LONG g_live = 0;

class Lock {
public:
    Lock() { EnterCriticalSection(&S().lock); }
    ~Lock() { LeaveCriticalSection(&S().lock); }
};

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = (wchar_t)(UINT_PTR)CharUpperW((LPWSTR)(UINT_PTR)c);
    return text;
}

void AppendToLogFile(const std::wstring& path, const std::wstring& text)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::wstring line = text + L"\n";
    int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), (int)line.size(), nullptr, 0, nullptr, nullptr);
    std::string bytes(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), (int)line.size(), &bytes[0], n, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(file);
}

void Record(const std::wstring& text)
{
    Lock lock;
    S().events.push_back(Event{text, GetCurrentThreadId()});
    if (!S().logFile.empty())
        AppendToLogFile(S().logFile, text);
}

// Whether COM is initialized on this thread: entering the MTA succeeds with
// S_OK only on a thread that has not initialized COM (an implicit MTA of the
// process does not count). The probe undoes its own initialization.
const wchar_t* ComState()
{
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (hr == RPC_E_CHANGED_MODE)
        return L"COM on";  // an STA
    if (SUCCEEDED(hr))
        CoUninitialize();
    return hr == S_OK ? L"COM off" : hr == S_FALSE ? L"COM on" : L"COM unknown";
}

std::wstring Hex(unsigned long value)
{
    wchar_t buf[16];
    _snwprintf(buf, 16, L"0x%08lX", value);
    buf[15] = L'\0';
    return buf;
}

std::wstring Quote(BSTR text)
{
    if (!text)
        return L"null";
    std::wstring out = L"\"" + std::wstring(text) + L"\"";
    if (SysStringLen(text) != wcslen(text))
        out += L"(not a BSTR)";
    return out;
}

std::wstring Variant(const VARIANT& v)
{
    if (v.vt == VT_EMPTY)
        return L"VT_EMPTY";
    if (v.vt == VT_BSTR)
        return L"VT_BSTR " + Quote(v.bstrVal);
    return L"VT_" + std::to_wstring(v.vt);
}

std::wstring Bool(VARIANT_BOOL b)
{
    return b == VARIANT_FALSE ? L"VARIANT_FALSE" : b == VARIANT_TRUE ? L"VARIANT_TRUE" : std::to_wstring(b);
}

std::wstring IidName(REFIID iid)
{
    static const struct {
        const IID* iid;
        const wchar_t* name;
    } known[] = {
        {&IID_IUnknown, L"IUnknown"}, {&IID_IDispatch, L"IDispatch"},
        {&IID_IClassFactory, L"IClassFactory"}, {&IID_ITaskService, L"ITaskService"},
        {&IID_ITaskFolder, L"ITaskFolder"}, {&IID_ITaskDefinition, L"ITaskDefinition"},
        {&IID_IRegistrationInfo, L"IRegistrationInfo"}, {&IID_ITriggerCollection, L"ITriggerCollection"},
        {&IID_ITrigger, L"ITrigger"}, {&IID_IPrincipal, L"IPrincipal"},
        {&IID_ITaskSettings, L"ITaskSettings"}, {&IID_IIdleSettings, L"IIdleSettings"},
        {&IID_IActionCollection, L"IActionCollection"}, {&IID_IAction, L"IAction"},
        {&IID_IExecAction, L"IExecAction"}, {&IID_IRegisteredTask, L"IRegisteredTask"},
    };
    for (const auto& k : known)
        if (IsEqualIID(iid, *k.iid))
            return k.name;
    wchar_t text[40] = {};
    StringFromGUID2(iid, text, 40);
    return text;
}

bool IsTaskSchedulerIid(REFIID iid)
{
    std::wstring name = IidName(iid);
    return name[0] == L'I' && name != L"IUnknown" && name != L"IDispatch" && name != L"IClassFactory";
}

struct Outcome {
    HRESULT hr;
    bool giveObject;
};

// Records the call, holds it when asked, and tells its result.
Outcome Call(const std::wstring& name, const std::wstring& args, HRESULT normal = S_OK)
{
    Record(name + L"(" + args + L")");
    HANDLE wait = nullptr;
    Outcome outcome{normal, SUCCEEDED(normal)};
    {
        Lock lock;
        if (S().heldCall == name) {
            S().heldCall.clear();
            wait = S().heldReleased;
        }
        auto it = S().injections.find(name);
        if (it != S().injections.end()) {
            outcome.hr = it->second.hr;
            outcome.giveObject = it->second.out == OutObject::Always ||
                                 (it->second.out == OutObject::ByResult && SUCCEEDED(it->second.hr));
        }
    }
    if (wait) {
        SetEvent(S().heldReached);
        WaitForSingleObject(wait, INFINITE);
    }
    return outcome;
}

// Common IUnknown/IDispatch part of every object.
template <class I>
class Object : public I {
public:
    explicit Object(const wchar_t* kind) : kind_(kind) { InterlockedIncrement(&g_live); }
    virtual ~Object() = default;

    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) {
            InterlockedDecrement(&g_live);
            Record(std::wstring(L"release ") + kind_ + L" (" + ComState() + L")");
        } else if (n < 0) {
            Record(std::wstring(L"release ") + kind_ + L" (below zero)");
        }
        return n < 0 ? 0 : (ULONG)n;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        HRESULT hr = E_NOINTERFACE;
        bool answers = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || Answers(iid);
        if (IsTaskSchedulerIid(iid)) {
            Outcome o = Call(L"QueryInterface", IidName(iid), answers ? S_OK : E_NOINTERFACE);
            hr = o.hr;
            answers = answers && o.giveObject;
        } else if (answers) {
            hr = S_OK;
        }
        if (answers) {
            *out = static_cast<I*>(this);
            AddRef();
        }
        return hr;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return Unused("GetTypeInfoCount"); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return Unused("GetTypeInfo"); }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return Unused("GetIDsOfNames");
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return Unused("Invoke");
    }

protected:
    virtual bool Answers(REFIID iid) = 0;
    std::wstring Name(const wchar_t* method) const { return std::wstring(kind_) + L"::" + method; }
    Outcome Call(const wchar_t* method, const std::wstring& args, HRESULT normal = S_OK)
    {
        return taskdouble::Call(Name(method), args, normal);
    }
    HRESULT Put(const wchar_t* method, const std::wstring& args) { return Call(method, args).hr; }
    HRESULT Unused(const char* method)
    {
        Record(std::wstring(kind_) + L"::" + std::wstring(method, method + strlen(method)) +
               L" (not implemented)");
        return E_NOTIMPL;
    }

private:
    const wchar_t* kind_;
    volatile LONG refs_ = 1;
};

// Creates an object only when it will be handed out, so that objects never
// handed out leave no release event behind.
template <class T, class Out>
HRESULT Hand(const Outcome& o, Out** out)
{
    if (!out)
        return E_POINTER;
    *out = o.giveObject ? new T : nullptr;
    return o.hr;
}

#define UNUSED(method, ...) \
    HRESULT STDMETHODCALLTYPE method(__VA_ARGS__) override { return Unused(#method); }

class RegisteredTask : public Object<IRegisteredTask> {
public:
    RegisteredTask() : Object(L"IRegisteredTask") {}
    UNUSED(get_Name, BSTR*)
    UNUSED(get_Path, BSTR*)
    UNUSED(get_State, TASK_STATE*)
    UNUSED(get_Enabled, VARIANT_BOOL*)
    UNUSED(put_Enabled, VARIANT_BOOL)
    UNUSED(Run, VARIANT, IRunningTask**)
    UNUSED(RunEx, VARIANT, LONG, LONG, BSTR, IRunningTask**)
    UNUSED(GetInstances, LONG, IRunningTaskCollection**)
    UNUSED(get_LastRunTime, DATE*)
    UNUSED(get_LastTaskResult, LONG*)
    UNUSED(get_NumberOfMissedRuns, LONG*)
    UNUSED(get_NextRunTime, DATE*)
    UNUSED(get_Definition, ITaskDefinition**)
    UNUSED(get_Xml, BSTR*)
    UNUSED(GetSecurityDescriptor, LONG, BSTR*)
    UNUSED(SetSecurityDescriptor, BSTR, LONG)
    UNUSED(Stop, LONG)
    UNUSED(GetRunTimes, const LPSYSTEMTIME, const LPSYSTEMTIME, DWORD*, LPSYSTEMTIME*)

protected:
    bool Answers(REFIID iid) override { return IsEqualIID(iid, IID_IRegisteredTask); }
};

class RegistrationInfo : public Object<IRegistrationInfo> {
public:
    RegistrationInfo() : Object(L"IRegistrationInfo") {}
    HRESULT STDMETHODCALLTYPE put_Author(BSTR author) override { return Put(L"put_Author", Quote(author)); }
    HRESULT STDMETHODCALLTYPE put_Description(BSTR text) override { return Put(L"put_Description", Quote(text)); }
    UNUSED(get_Description, BSTR*)
    UNUSED(get_Author, BSTR*)
    UNUSED(get_Version, BSTR*)
    UNUSED(put_Version, BSTR)
    UNUSED(get_Date, BSTR*)
    UNUSED(put_Date, BSTR)
    UNUSED(get_Documentation, BSTR*)
    UNUSED(put_Documentation, BSTR)
    UNUSED(get_XmlText, BSTR*)
    UNUSED(put_XmlText, BSTR)
    UNUSED(get_URI, BSTR*)
    UNUSED(put_URI, BSTR)
    UNUSED(get_SecurityDescriptor, VARIANT*)
    UNUSED(put_SecurityDescriptor, VARIANT)
    UNUSED(get_Source, BSTR*)
    UNUSED(put_Source, BSTR)

protected:
    bool Answers(REFIID iid) override { return IsEqualIID(iid, IID_IRegistrationInfo); }
};

class Trigger : public Object<ITrigger> {
public:
    Trigger() : Object(L"ITrigger") {}
    UNUSED(get_Type, TASK_TRIGGER_TYPE2*)
    UNUSED(get_Id, BSTR*)
    UNUSED(put_Id, BSTR)
    UNUSED(get_Repetition, IRepetitionPattern**)
    UNUSED(put_Repetition, IRepetitionPattern*)
    UNUSED(get_ExecutionTimeLimit, BSTR*)
    UNUSED(put_ExecutionTimeLimit, BSTR)
    UNUSED(get_StartBoundary, BSTR*)
    UNUSED(put_StartBoundary, BSTR)
    UNUSED(get_EndBoundary, BSTR*)
    UNUSED(put_EndBoundary, BSTR)
    UNUSED(get_Enabled, VARIANT_BOOL*)
    UNUSED(put_Enabled, VARIANT_BOOL)

protected:
    bool Answers(REFIID iid) override { return IsEqualIID(iid, IID_ITrigger); }
};

class TriggerCollection : public Object<ITriggerCollection> {
public:
    TriggerCollection() : Object(L"ITriggerCollection") {}
    HRESULT STDMETHODCALLTYPE Create(TASK_TRIGGER_TYPE2 type, ITrigger** trigger) override
    {
        return Hand<Trigger>(Call(L"Create", std::to_wstring(type)), trigger);
    }
    UNUSED(get_Count, LONG*)
    UNUSED(get_Item, LONG, ITrigger**)
    UNUSED(get__NewEnum, IUnknown**)
    UNUSED(Remove, VARIANT)
    UNUSED(Clear)

protected:
    bool Answers(REFIID iid) override { return IsEqualIID(iid, IID_ITriggerCollection); }
};

class Principal : public Object<IPrincipal> {
public:
    Principal() : Object(L"IPrincipal") {}
    HRESULT STDMETHODCALLTYPE put_Id(BSTR id) override { return Put(L"put_Id", Quote(id)); }
    HRESULT STDMETHODCALLTYPE put_LogonType(TASK_LOGON_TYPE t) override
    {
        return Put(L"put_LogonType", std::to_wstring(t));
    }
    HRESULT STDMETHODCALLTYPE put_RunLevel(TASK_RUNLEVEL_TYPE level) override
    {
        return Put(L"put_RunLevel", std::to_wstring(level));
    }
    UNUSED(get_Id, BSTR*)
    UNUSED(get_DisplayName, BSTR*)
    UNUSED(put_DisplayName, BSTR)
    UNUSED(get_UserId, BSTR*)
    UNUSED(put_UserId, BSTR)
    UNUSED(get_LogonType, TASK_LOGON_TYPE*)
    UNUSED(get_GroupId, BSTR*)
    UNUSED(put_GroupId, BSTR)
    UNUSED(get_RunLevel, TASK_RUNLEVEL_TYPE*)

protected:
    bool Answers(REFIID iid) override { return IsEqualIID(iid, IID_IPrincipal); }
};

class IdleSettings : public Object<IIdleSettings> {
public:
    IdleSettings() : Object(L"IIdleSettings") {}
    HRESULT STDMETHODCALLTYPE put_StopOnIdleEnd(VARIANT_BOOL stop) override
    {
        return Put(L"put_StopOnIdleEnd", Bool(stop));
    }
    UNUSED(get_IdleDuration, BSTR*)
    UNUSED(put_IdleDuration, BSTR)
    UNUSED(get_WaitTimeout, BSTR*)
    UNUSED(put_WaitTimeout, BSTR)
    UNUSED(get_StopOnIdleEnd, VARIANT_BOOL*)
    UNUSED(get_RestartOnIdle, VARIANT_BOOL*)
    UNUSED(put_RestartOnIdle, VARIANT_BOOL)

protected:
    bool Answers(REFIID iid) override { return IsEqualIID(iid, IID_IIdleSettings); }
};

class TaskSettings : public Object<ITaskSettings> {
public:
    TaskSettings() : Object(L"ITaskSettings") {}
    HRESULT STDMETHODCALLTYPE put_AllowHardTerminate(VARIANT_BOOL b) override
    {
        return Put(L"put_AllowHardTerminate", Bool(b));
    }
    HRESULT STDMETHODCALLTYPE put_DisallowStartIfOnBatteries(VARIANT_BOOL b) override
    {
        return Put(L"put_DisallowStartIfOnBatteries", Bool(b));
    }
    HRESULT STDMETHODCALLTYPE put_StopIfGoingOnBatteries(VARIANT_BOOL b) override
    {
        return Put(L"put_StopIfGoingOnBatteries", Bool(b));
    }
    HRESULT STDMETHODCALLTYPE put_ExecutionTimeLimit(BSTR limit) override
    {
        return Put(L"put_ExecutionTimeLimit", Quote(limit));
    }
    HRESULT STDMETHODCALLTYPE put_MultipleInstances(TASK_INSTANCES_POLICY policy) override
    {
        return Put(L"put_MultipleInstances", std::to_wstring(policy));
    }
    HRESULT STDMETHODCALLTYPE get_IdleSettings(IIdleSettings** settings) override
    {
        return Hand<IdleSettings>(Call(L"get_IdleSettings", L""), settings);
    }
    UNUSED(get_AllowDemandStart, VARIANT_BOOL*)
    UNUSED(put_AllowDemandStart, VARIANT_BOOL)
    UNUSED(get_RestartInterval, BSTR*)
    UNUSED(put_RestartInterval, BSTR)
    UNUSED(get_RestartCount, INT*)
    UNUSED(put_RestartCount, INT)
    UNUSED(get_MultipleInstances, TASK_INSTANCES_POLICY*)
    UNUSED(get_StopIfGoingOnBatteries, VARIANT_BOOL*)
    UNUSED(get_DisallowStartIfOnBatteries, VARIANT_BOOL*)
    UNUSED(get_AllowHardTerminate, VARIANT_BOOL*)
    UNUSED(get_StartWhenAvailable, VARIANT_BOOL*)
    UNUSED(put_StartWhenAvailable, VARIANT_BOOL)
    UNUSED(get_XmlText, BSTR*)
    UNUSED(put_XmlText, BSTR)
    UNUSED(get_RunOnlyIfNetworkAvailable, VARIANT_BOOL*)
    UNUSED(put_RunOnlyIfNetworkAvailable, VARIANT_BOOL)
    UNUSED(get_ExecutionTimeLimit, BSTR*)
    UNUSED(get_Enabled, VARIANT_BOOL*)
    UNUSED(put_Enabled, VARIANT_BOOL)
    UNUSED(get_DeleteExpiredTaskAfter, BSTR*)
    UNUSED(put_DeleteExpiredTaskAfter, BSTR)
    UNUSED(get_Priority, INT*)
    UNUSED(put_Priority, INT)
    UNUSED(get_Compatibility, TASK_COMPATIBILITY*)
    UNUSED(put_Compatibility, TASK_COMPATIBILITY)
    UNUSED(get_Hidden, VARIANT_BOOL*)
    UNUSED(put_Hidden, VARIANT_BOOL)
    UNUSED(put_IdleSettings, IIdleSettings*)
    UNUSED(get_RunOnlyIfIdle, VARIANT_BOOL*)
    UNUSED(put_RunOnlyIfIdle, VARIANT_BOOL)
    UNUSED(get_WakeToRun, VARIANT_BOOL*)
    UNUSED(put_WakeToRun, VARIANT_BOOL)
    UNUSED(get_NetworkSettings, INetworkSettings**)
    UNUSED(put_NetworkSettings, INetworkSettings*)

protected:
    bool Answers(REFIID iid) override { return IsEqualIID(iid, IID_ITaskSettings); }
};

// One object answers both IAction and IExecAction, as a real exec action does.
class ExecAction : public Object<IExecAction> {
public:
    ExecAction() : Object(L"IExecAction") {}
    HRESULT STDMETHODCALLTYPE put_Path(BSTR path) override { return Put(L"put_Path", Quote(path)); }
    HRESULT STDMETHODCALLTYPE put_Arguments(BSTR args) override { return Put(L"put_Arguments", Quote(args)); }
    UNUSED(get_Id, BSTR*)
    UNUSED(put_Id, BSTR)
    UNUSED(get_Type, TASK_ACTION_TYPE*)
    UNUSED(get_Path, BSTR*)
    UNUSED(get_Arguments, BSTR*)
    UNUSED(get_WorkingDirectory, BSTR*)
    UNUSED(put_WorkingDirectory, BSTR)

protected:
    bool Answers(REFIID iid) override { return IsEqualIID(iid, IID_IAction) || IsEqualIID(iid, IID_IExecAction); }
};

class ActionCollection : public Object<IActionCollection> {
public:
    ActionCollection() : Object(L"IActionCollection") {}
    HRESULT STDMETHODCALLTYPE Create(TASK_ACTION_TYPE type, IAction** action) override
    {
        Outcome o = Call(L"Create", std::to_wstring(type));
        if (!action)
            return E_POINTER;
        *action = o.giveObject ? static_cast<IAction*>(new ExecAction) : nullptr;
        return o.hr;
    }
    UNUSED(get_Count, LONG*)
    UNUSED(get_Item, LONG, IAction**)
    UNUSED(get__NewEnum, IUnknown**)
    UNUSED(get_XmlText, BSTR*)
    UNUSED(put_XmlText, BSTR)
    UNUSED(Remove, VARIANT)
    UNUSED(Clear)
    UNUSED(get_Context, BSTR*)
    UNUSED(put_Context, BSTR)

protected:
    bool Answers(REFIID iid) override { return IsEqualIID(iid, IID_IActionCollection); }
};

class TaskDefinition : public Object<ITaskDefinition> {
public:
    TaskDefinition() : Object(L"ITaskDefinition") {}
    HRESULT STDMETHODCALLTYPE get_RegistrationInfo(IRegistrationInfo** info) override
    {
        return Hand<RegistrationInfo>(Call(L"get_RegistrationInfo", L""), info);
    }
    HRESULT STDMETHODCALLTYPE get_Triggers(ITriggerCollection** triggers) override
    {
        return Hand<TriggerCollection>(Call(L"get_Triggers", L""), triggers);
    }
    HRESULT STDMETHODCALLTYPE get_Settings(ITaskSettings** settings) override
    {
        return Hand<TaskSettings>(Call(L"get_Settings", L""), settings);
    }
    HRESULT STDMETHODCALLTYPE get_Principal(IPrincipal** principal) override
    {
        return Hand<Principal>(Call(L"get_Principal", L""), principal);
    }
    HRESULT STDMETHODCALLTYPE get_Actions(IActionCollection** actions) override
    {
        return Hand<ActionCollection>(Call(L"get_Actions", L""), actions);
    }
    UNUSED(put_RegistrationInfo, IRegistrationInfo*)
    UNUSED(put_Triggers, ITriggerCollection*)
    UNUSED(put_Settings, ITaskSettings*)
    UNUSED(get_Data, BSTR*)
    UNUSED(put_Data, BSTR)
    UNUSED(put_Principal, IPrincipal*)
    UNUSED(put_Actions, IActionCollection*)
    UNUSED(get_XmlText, BSTR*)
    UNUSED(put_XmlText, BSTR)

protected:
    bool Answers(REFIID iid) override { return IsEqualIID(iid, IID_ITaskDefinition); }
};

// The definitions this double handed out, to name the one given back.
std::set<ITaskDefinition*>& Definitions()
{
    static std::set<ITaskDefinition*>* all = new std::set<ITaskDefinition*>;
    return *all;
}

const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);      // 0x80070002
const HRESULT kExists = HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);         // 0x800700B7

class TaskFolder : public Object<ITaskFolder> {
public:
    TaskFolder() : Object(L"ITaskFolder") {}
    HRESULT STDMETHODCALLTYPE DeleteTask(BSTR name, LONG flags) override
    {
        std::wstring key = name ? Upper(name) : L"";
        bool exists;
        {
            Lock lock;
            exists = S().tasks.count(key) != 0;
        }
        Outcome o = Call(L"DeleteTask", Quote(name) + L", " + std::to_wstring(flags), exists ? S_OK : kNotFound);
        if (SUCCEEDED(o.hr)) {
            Lock lock;
            S().tasks.erase(key);
        }
        return o.hr;
    }
    HRESULT STDMETHODCALLTYPE GetTask(BSTR path, IRegisteredTask** task) override
    {
        bool exists;
        {
            Lock lock;
            exists = path && S().tasks.count(Upper(path)) != 0;
        }
        return Hand<RegisteredTask>(Call(L"GetTask", Quote(path), exists ? S_OK : kNotFound), task);
    }
    HRESULT STDMETHODCALLTYPE RegisterTaskDefinition(BSTR path, ITaskDefinition* definition, LONG flags,
                                                     VARIANT user, VARIANT password, TASK_LOGON_TYPE logon,
                                                     VARIANT sddl, IRegisteredTask** task) override
    {
        std::wstring key = path ? Upper(path) : L"";
        bool exists, known;
        {
            Lock lock;
            exists = S().tasks.count(key) != 0;
            known = Definitions().count(definition) != 0;
        }
        std::wstring def = !definition ? L"null" : known ? L"ITaskDefinition" : L"foreign definition";
        bool createOnly = (flags & TASK_CREATE) && !(flags & TASK_UPDATE);
        Outcome o = Call(L"RegisterTaskDefinition",
                         Quote(path) + L", " + def + L", " + std::to_wstring(flags) + L", " + Variant(user) +
                             L", " + Variant(password) + L", " + std::to_wstring(logon) + L", " + Variant(sddl),
                         createOnly && exists ? kExists : S_OK);
        if (SUCCEEDED(o.hr)) {
            Lock lock;
            S().tasks.insert(key);
        }
        return Hand<RegisteredTask>(o, task);
    }
    UNUSED(get_Name, BSTR*)
    UNUSED(get_Path, BSTR*)
    UNUSED(GetFolder, BSTR, ITaskFolder**)
    UNUSED(GetFolders, LONG, ITaskFolderCollection**)
    UNUSED(CreateFolder, BSTR, VARIANT, ITaskFolder**)
    UNUSED(DeleteFolder, BSTR, LONG)
    UNUSED(GetTasks, LONG, IRegisteredTaskCollection**)
    UNUSED(RegisterTask, BSTR, BSTR, LONG, VARIANT, VARIANT, TASK_LOGON_TYPE, VARIANT, IRegisteredTask**)
    UNUSED(GetSecurityDescriptor, LONG, BSTR*)
    UNUSED(SetSecurityDescriptor, BSTR, LONG)

protected:
    bool Answers(REFIID iid) override { return IsEqualIID(iid, IID_ITaskFolder); }
};

class TaskService : public Object<ITaskService> {
public:
    TaskService() : Object(L"ITaskService") {}
    HRESULT STDMETHODCALLTYPE Connect(VARIANT server, VARIANT user, VARIANT domain, VARIANT password) override
    {
        return Put(L"Connect", Variant(server) + L", " + Variant(user) + L", " + Variant(domain) + L", " +
                                   Variant(password));
    }
    HRESULT STDMETHODCALLTYPE GetFolder(BSTR path, ITaskFolder** folder) override
    {
        return Hand<TaskFolder>(Call(L"GetFolder", Quote(path)), folder);
    }
    HRESULT STDMETHODCALLTYPE NewTask(DWORD flags, ITaskDefinition** definition) override
    {
        HRESULT hr = Hand<TaskDefinition>(Call(L"NewTask", std::to_wstring(flags)), definition);
        if (definition && *definition) {
            Lock lock;
            Definitions().insert(*definition);
        }
        return hr;
    }
    UNUSED(GetRunningTasks, LONG, IRunningTaskCollection**)
    UNUSED(get_Connected, VARIANT_BOOL*)
    UNUSED(get_TargetServer, BSTR*)
    UNUSED(get_ConnectedUser, BSTR*)
    UNUSED(get_ConnectedDomain, BSTR*)
    UNUSED(get_HighestVersion, DWORD*)

protected:
    bool Answers(REFIID iid) override { return IsEqualIID(iid, IID_ITaskService); }
};

volatile LONG g_serverLocks = 0;

class ClassFactory : public IClassFactory {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        Outcome o = taskdouble::Call(L"IClassFactory::CreateInstance", IidName(iid),
                                     outer ? CLASS_E_NOAGGREGATION : S_OK);
        if (!o.giveObject)
            return FAILED(o.hr) ? o.hr : E_UNEXPECTED;
        TaskService* service = new TaskService;
        // The query is COM's business, not the caller's: keep it off the record.
        HRESULT hr = E_NOINTERFACE;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_ITaskService)) {
            *out = static_cast<ITaskService*>(service);
            hr = S_OK;
        } else {
            service->Release();
        }
        return FAILED(hr) ? hr : o.hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock)
            InterlockedIncrement(&g_serverLocks);
        else
            InterlockedDecrement(&g_serverLocks);
        return S_OK;
    }
};

}  // namespace

void Reset()
{
    Lock lock;
    S().events.clear();
    S().injections.clear();
    S().tasks.clear();
    S().heldCall.clear();
    ResetEvent(S().heldReached);
    ResetEvent(S().heldReleased);
}

std::vector<Event> Events()
{
    Lock lock;
    return S().events;
}

std::vector<std::wstring> EventTexts()
{
    std::vector<std::wstring> texts;
    for (const Event& e : Events())
        texts.push_back(e.text);
    return texts;
}

void Inject(const std::wstring& call, HRESULT hr, OutObject out)
{
    Lock lock;
    S().injections[call] = Injection{hr, out};
}

void HoldCall(const std::wstring& call)
{
    Lock lock;
    S().heldCall = call;
    ResetEvent(S().heldReached);
    ResetEvent(S().heldReleased);
}

bool WaitUntilHeld(DWORD timeoutMs)
{
    return WaitForSingleObject(S().heldReached, timeoutMs) == WAIT_OBJECT_0;
}

void ReleaseHeldCall()
{
    SetEvent(S().heldReleased);
}

void AddTask(const std::wstring& name)
{
    Lock lock;
    S().tasks.insert(Upper(name));
}

bool HasTask(const std::wstring& name)
{
    Lock lock;
    return S().tasks.count(Upper(name)) != 0;
}

long LiveObjects()
{
    return g_live + g_serverLocks;
}

void SetLogFile(const std::wstring& path)
{
    Lock lock;
    S().logFile = path;
}

IClassFactory* Factory()
{
    static ClassFactory factory;
    return &factory;
}

InProcessRegistration::InProcessRegistration()
{
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &InProcessRegistration::Run, this, 0, nullptr);
    if (thread_)
        WaitForSingleObject(ready_, INFINITE);
}

InProcessRegistration::~InProcessRegistration()
{
    if (thread_) {
        SetEvent(stop_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    CloseHandle(stop_);
    CloseHandle(ready_);
}

DWORD WINAPI InProcessRegistration::Run(void* param)
{
    auto* self = static_cast<InProcessRegistration*>(param);
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool initialized = SUCCEEDED(hr);
    DWORD cookie = 0;
    if (initialized)
        hr = CoRegisterClassObject(CLSID_TaskScheduler, Factory(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    self->result_ = hr;
    bool registered = SUCCEEDED(hr);
    SetEvent(self->ready_);
    WaitForSingleObject(self->stop_, INFINITE);
    if (registered)
        CoRevokeClassObject(cookie);
    if (initialized)
        CoUninitialize();
    return 0;
}

}  // namespace taskdouble
