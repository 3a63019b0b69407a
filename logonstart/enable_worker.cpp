// The worker of EnableLogonStartup: replaces the task of the requested name
// with one that starts the requested program at every user logon.
#include "logonstart_internal.h"

#define ENABLE_TEXT(words) L"<LogonStart> EnableLogonStartup - " words

namespace {

// What one run holds beyond the connection; released by CloseRun.
struct EnableRun {
    TaskSchedulerConnection connection;
    ITaskDefinition* definition = nullptr;
    IRegistrationInfo* registrationInfo = nullptr;
    IExecAction* execAction = nullptr;
    IRegisteredTask* registeredTask = nullptr;
};

// The closing rule: every interface still held, once, then COM's end.
void CloseRun(EnableRun& run)
{
    ReleaseHeld(run.registeredTask);
    ReleaseHeld(run.execAction);
    ReleaseHeld(run.registrationInfo);
    ReleaseHeld(run.connection.service);
    ReleaseHeld(run.connection.rootFolder);
    ReleaseHeld(run.definition);
    EndComUse(run.connection);
}

HRESULT Fail(const wchar_t* text, HRESULT hr)
{
    LogonStartTrace(text, hr);
    return hr;
}

// A property write that takes a text: a text that cannot be made counts as
// the write failing for want of memory.
template <typename Target>
HRESULT PutText(Target* target, HRESULT (STDMETHODCALLTYPE Target::*put)(BSTR),
                const wchar_t* value)
{
    CallText text(value);
    if (!text.Made())
        return E_OUTOFMEMORY;
    return (target->*put)(text.Get());
}

HRESULT WriteRegistrationInfo(EnableRun& run)
{
    if (!LogonStartAuthor && !LogonStartDescription)
        return S_OK;
    HRESULT hr = run.definition->get_RegistrationInfo(&run.registrationInfo);
    if (FAILED(hr)) {
        run.registrationInfo = nullptr;
        return Fail(ENABLE_TEXT(L"Cannot get identification pointer: %x"), hr);
    }
    if (LogonStartAuthor) {
        hr = PutText(run.registrationInfo, &IRegistrationInfo::put_Author, LogonStartAuthor);
        if (FAILED(hr))
            return Fail(ENABLE_TEXT(L"Cannot put identification info: %x"), hr);
    }
    if (LogonStartDescription) {
        hr = PutText(run.registrationInfo, &IRegistrationInfo::put_Description, LogonStartDescription);
        if (FAILED(hr))
            return Fail(ENABLE_TEXT(L"Cannot put task description: %x"), hr);
    }
    ReleaseHeld(run.registrationInfo);
    return S_OK;
}

HRESULT AddLogonTrigger(EnableRun& run)
{
    ITriggerCollection* triggers = nullptr;
    HRESULT hr = run.definition->get_Triggers(&triggers);
    if (FAILED(hr))
        return Fail(ENABLE_TEXT(L"Cannot get trigger collection: %x"), hr);
    ITrigger* trigger = nullptr;
    hr = triggers->Create(TASK_TRIGGER_LOGON, &trigger);
    triggers->Release();
    if (FAILED(hr))
        return Fail(ENABLE_TEXT(L"Cannot add logon trigger to the Task %x"), hr);
    // No property of the trigger is written: it names no user.
    trigger->Release();
    return S_OK;
}

HRESULT WritePrincipal(EnableRun& run)
{
    IPrincipal* principal = nullptr;
    HRESULT hr = run.definition->get_Principal(&principal);
    if (FAILED(hr))
        return Fail(ENABLE_TEXT(L"Cannot get principal pointer: %x"), hr);
    hr = PutText(principal, &IPrincipal::put_Id, L"Principal1");
    if (FAILED(hr))
        LogonStartTrace(ENABLE_TEXT(L"Cannot put the principal ID: %x"), hr);
    hr = principal->put_LogonType(TASK_LOGON_INTERACTIVE_TOKEN);
    if (FAILED(hr))
        LogonStartTrace(ENABLE_TEXT(L"Cannot put principal logon type: %x"), hr);
    hr = principal->put_RunLevel(TASK_RUNLEVEL_HIGHEST);
    principal->Release();
    if (FAILED(hr))
        return Fail(ENABLE_TEXT(L"Cannot put principal run level: %x"), hr);
    return S_OK;
}

HRESULT WriteSettings(EnableRun& run)
{
    ITaskSettings* settings = nullptr;
    HRESULT hr = run.definition->get_Settings(&settings);
    if (FAILED(hr))
        return Fail(ENABLE_TEXT(L"Cannot get settings pointer: %x"), hr);
    // Each write's result is ignored: the task works with NewTask's value.
    settings->put_AllowHardTerminate(VARIANT_FALSE);
    settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE);
    settings->put_StopIfGoingOnBatteries(VARIANT_FALSE);
    PutText(settings, &ITaskSettings::put_ExecutionTimeLimit, L"PT0S");  // no limit
    if (LogonStartParallelInstances)
        settings->put_MultipleInstances(TASK_INSTANCES_PARALLEL);
    IIdleSettings* idle = nullptr;
    hr = settings->get_IdleSettings(&idle);
    if (SUCCEEDED(hr)) {
        idle->put_StopOnIdleEnd(VARIANT_FALSE);
        idle->Release();
    }
    settings->Release();
    if (FAILED(hr))
        return Fail(ENABLE_TEXT(L"Cannot put setting info: %x"), hr);
    return S_OK;
}

HRESULT AddExecAction(EnableRun& run)
{
    IActionCollection* actions = nullptr;
    HRESULT hr = run.definition->get_Actions(&actions);
    if (FAILED(hr))
        return Fail(ENABLE_TEXT(L"Cannot get Task collection pointer: %x"), hr);
    IAction* action = nullptr;
    hr = actions->Create(TASK_ACTION_EXEC, &action);
    actions->Release();
    if (FAILED(hr))
        return Fail(ENABLE_TEXT(L"Cannot create ActionCollection: %x"), hr);
    hr = action->QueryInterface(IID_IExecAction, reinterpret_cast<void**>(&run.execAction));
    action->Release();
    if (FAILED(hr)) {
        run.execAction = nullptr;
        return Fail(ENABLE_TEXT(L"Cannot get IID_IExecAction Interface: %x"), hr);
    }
    // The path goes in unchanged, quotes and all.
    hr = PutText(run.execAction, &IExecAction::put_Path, LogonStartProgramPath);
    if (FAILED(hr))
        return Fail(ENABLE_TEXT(L"Cannot set path of executable: %x"), hr);
    hr = PutText(run.execAction, &IExecAction::put_Arguments, L"");
    if (FAILED(hr))
        return Fail(ENABLE_TEXT(L"Cannot set arguments of executable: %x"), hr);
    return S_OK;
}

// The local name of the built-in Administrators group (S-1-5-32-544), looked
// up with the ANSI call and converted with the ANSI code page. Stays empty
// when the group cannot be named.
void FindAdministratorsGroupName(wchar_t (&groupName)[256])
{
    char accountName[256];
    char domainName[256];
    ZeroMemory(accountName, sizeof accountName);
    ZeroMemory(domainName, sizeof domainName);
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                 DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
        DWORD accountSize = 256;
        DWORD domainSize = 256;
        SID_NAME_USE use;
        LookupAccountSidA(nullptr, administrators, accountName, &accountSize,
                          domainName, &domainSize, &use);
        FreeSid(administrators);
    }
    ZeroMemory(groupName, sizeof groupName);
    // Without the terminator: the zero fill ends the text. A zero length
    // converts nothing.
    MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, accountName, lstrlenA(accountName),
                        groupName, 256);
}

// A VT_BSTR VARIANT of `text`; false when the text cannot be made.
bool MakeTextVariant(VARIANT& variant, const wchar_t* text)
{
    VariantInit(&variant);
    CallText made(text);
    if (!made.Made())
        return false;
    variant.vt = VT_BSTR;
    variant.bstrVal = made.Detach();
    return true;
}

HRESULT RegisterTask(EnableRun& run)
{
    wchar_t groupName[256];
    FindAdministratorsGroupName(groupName);

    VARIANT securityDescriptor, password, userId;
    CallText path(LogonStartTaskName);
    bool madeSecurity = MakeTextVariant(securityDescriptor, L"");
    VariantInit(&password);
    bool madeUser = MakeTextVariant(userId, groupName);
    HRESULT hr = E_OUTOFMEMORY;
    if (path.Made() && madeSecurity && madeUser) {
        hr = run.connection.rootFolder->RegisterTaskDefinition(
            path.Get(), run.definition, TASK_CREATE, userId, password, TASK_LOGON_GROUP,
            securityDescriptor, &run.registeredTask);
    }
    SysFreeString(path.Detach());
    VariantClear(&userId);
    VariantClear(&password);
    VariantClear(&securityDescriptor);
    if (FAILED(hr)) {
        run.registeredTask = nullptr;
        return Fail(ENABLE_TEXT(L"Error saving the Task : %x"), hr);
    }
    return S_OK;
}

HRESULT RegisterLogonTask(EnableRun& run)
{
    HRESULT hr = OpenTaskSchedulerConnection(kEnableConnectionTexts, run.connection);
    if (!run.connection.rootFolder)
        return hr;

    {
        // A missing task, or one that cannot be deleted, does not stop us.
        CallText name(LogonStartTaskName);
        if (name.Made())
            run.connection.rootFolder->DeleteTask(name.Get(), 0);
    }

    hr = run.connection.service->NewTask(0, &run.definition);
    ReleaseHeld(run.connection.service);
    if (FAILED(hr)) {
        run.definition = nullptr;
        return Fail(ENABLE_TEXT(L"Cannot create the task definition: %x"), hr);
    }

    if (FAILED(hr = WriteRegistrationInfo(run)) || FAILED(hr = AddLogonTrigger(run)) ||
        FAILED(hr = WritePrincipal(run)) || FAILED(hr = WriteSettings(run)) ||
        FAILED(hr = AddExecAction(run)) || FAILED(hr = RegisterTask(run)))
        return hr;
    // A success code other than S_OK from the registration still counts as 0.
    return S_OK;
}

}  // namespace

DWORD WINAPI EnableLogonStartupWorker(LPVOID)
{
    EnableRun run;
    HRESULT hr = RegisterLogonTask(run);
    CloseRun(run);
    return static_cast<DWORD>(hr);
}
