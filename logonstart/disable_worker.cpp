// The worker of DisableLogonStartup: deletes one task from the root folder.
#include "logonstart_internal.h"

static HRESULT DeleteRequestedTask(TaskSchedulerConnection& connection)
{
    HRESULT hr = OpenTaskSchedulerConnection(kDisableConnectionTexts, connection);
    if (!connection.rootFolder)
        return hr;
    CallText name(LogonStartTaskName);
    // A deletion that never reached the service must not read as done.
    if (!name.Made())
        return E_OUTOFMEMORY;
    // A missing task or one we may not delete changes nothing here.
    connection.rootFolder->DeleteTask(name.Get(), 0);
    return S_OK;
}

DWORD WINAPI DisableLogonStartupWorker(LPVOID)
{
    TaskSchedulerConnection connection;
    HRESULT hr = DeleteRequestedTask(connection);
    CloseTaskSchedulerConnection(connection);
    return static_cast<DWORD>(hr);
}
