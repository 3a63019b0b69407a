#pragma once
// The events that the Task Scheduler stand-in records for a whole logon-start
// run (see task_double.h for why a stand-in is needed under Wine 8).

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace expected {

struct EnableRequest {
    const wchar_t* taskName;
    const wchar_t* author;
    const wchar_t* description;
    const wchar_t* programPath;
    int allowParallelInstances;
};

inline std::wstring Q(const wchar_t* text)
{
    return L"\"" + std::wstring(text) + L"\"";
}

inline std::wstring Released(const wchar_t* kind)
{
    return std::wstring(L"release ") + kind + L" (COM on)";
}

// The local name of the Administrators group (S-1-5-32-544).
inline std::wstring AdministratorsName()
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID sid = nullptr;
    wchar_t name[256] = {}, domain[256] = {};
    if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                 0, &sid)) {
        DWORD nameSize = 256, domainSize = 256;
        SID_NAME_USE use;
        LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use);
        FreeSid(sid);
    }
    return name;
}

inline std::vector<std::wstring> Connection()
{
    return {
        L"IClassFactory::CreateInstance(ITaskService)",
        L"ITaskService::Connect(VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_EMPTY)",
        L"ITaskService::GetFolder(\"\\\")",
    };
}

// Releases at a run's end may come in any order: sort the block of releases
// that follows the last call of each run (a "RegisterTaskDefinition").
inline std::vector<std::wstring> Canonical(std::vector<std::wstring> events)
{
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].rfind(L"ITaskFolder::RegisterTaskDefinition(", 0) != 0)
            continue;
        size_t end = i + 1;
        while (end < events.size() && events[end].rfind(L"release ", 0) == 0)
            ++end;
        std::sort(events.begin() + i + 1, events.begin() + end);
    }
    return events;
}

// A successful Enable run, its closing releases sorted as Canonical does.
inline std::vector<std::wstring> EnableRun(const EnableRequest& r)
{
    std::vector<std::wstring> e = Connection();
    e.push_back(L"ITaskFolder::DeleteTask(" + Q(r.taskName) + L", 0)");
    e.push_back(L"ITaskService::NewTask(0)");
    e.push_back(Released(L"ITaskService"));
    if (r.author || r.description) {
        e.push_back(L"ITaskDefinition::get_RegistrationInfo()");
        if (r.author)
            e.push_back(L"IRegistrationInfo::put_Author(" + Q(r.author) + L")");
        if (r.description)
            e.push_back(L"IRegistrationInfo::put_Description(" + Q(r.description) + L")");
        e.push_back(Released(L"IRegistrationInfo"));
    }
    std::vector<std::wstring> rest = {
        L"ITaskDefinition::get_Triggers()",
        L"ITriggerCollection::Create(9)",  // TASK_TRIGGER_LOGON
        Released(L"ITriggerCollection"),
        Released(L"ITrigger"),
        L"ITaskDefinition::get_Principal()",
        L"IPrincipal::put_Id(\"Principal1\")",
        L"IPrincipal::put_LogonType(3)",  // TASK_LOGON_INTERACTIVE_TOKEN
        L"IPrincipal::put_RunLevel(1)",   // TASK_RUNLEVEL_HIGHEST
        Released(L"IPrincipal"),
        L"ITaskDefinition::get_Settings()",
        L"ITaskSettings::put_AllowHardTerminate(VARIANT_FALSE)",
        L"ITaskSettings::put_DisallowStartIfOnBatteries(VARIANT_FALSE)",
        L"ITaskSettings::put_StopIfGoingOnBatteries(VARIANT_FALSE)",
        L"ITaskSettings::put_ExecutionTimeLimit(\"PT0S\")",
    };
    e.insert(e.end(), rest.begin(), rest.end());
    if (r.allowParallelInstances)
        e.push_back(L"ITaskSettings::put_MultipleInstances(0)");  // TASK_INSTANCES_PARALLEL
    rest = {
        L"ITaskSettings::get_IdleSettings()",
        L"IIdleSettings::put_StopOnIdleEnd(VARIANT_FALSE)",
        Released(L"IIdleSettings"),
        Released(L"ITaskSettings"),
        L"ITaskDefinition::get_Actions()",
        L"IActionCollection::Create(0)",  // TASK_ACTION_EXEC
        Released(L"IActionCollection"),
        L"IExecAction::QueryInterface(IExecAction)",
        L"IExecAction::put_Path(" + Q(r.programPath) + L")",
        L"IExecAction::put_Arguments(\"\")",
        // TASK_CREATE, the group's name, no password, TASK_LOGON_GROUP, an
        // empty security descriptor
        L"ITaskFolder::RegisterTaskDefinition(" + Q(r.taskName) + L", ITaskDefinition, 2, VT_BSTR " +
            Q(AdministratorsName().c_str()) + L", VT_EMPTY, 4, VT_BSTR \"\")",
        Released(L"IExecAction"),
        Released(L"IRegisteredTask"),
        Released(L"ITaskDefinition"),
        Released(L"ITaskFolder"),
    };
    e.insert(e.end(), rest.begin(), rest.end());
    return e;
}

// A Disable run: the service is released before the root folder.
inline std::vector<std::wstring> DisableRun(const wchar_t* taskName)
{
    std::vector<std::wstring> e = Connection();
    e.push_back(L"ITaskFolder::DeleteTask(" + Q(taskName) + L", 0)");
    e.push_back(Released(L"ITaskService"));
    e.push_back(Released(L"ITaskFolder"));
    return e;
}

}  // namespace expected
