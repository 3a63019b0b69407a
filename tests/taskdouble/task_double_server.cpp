// The Task Scheduler stand-in as an in-process server, for observing a whole
// program (Launcher.exe) that creates CLSID_TaskScheduler itself: the test
// registers this DLL as the class's InprocServer32 and reads the events that
// it appends to the file named by the environment variable TASKDOUBLE_LOG.
// Wine 8's own scheduler cannot stand in: see task_double.h.

#include "task_double.h"

#include <taskschd.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH] = {};
        DWORD length = GetEnvironmentVariableW(L"TASKDOUBLE_LOG", path, MAX_PATH);
        if (length > 0 && length < MAX_PATH)
            taskdouble::SetLogFile(path);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_TaskScheduler))
        return CLASS_E_CLASSNOTAVAILABLE;
    return taskdouble::Factory()->QueryInterface(iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return taskdouble::LiveObjects() == 0 ? S_OK : S_FALSE;
}
