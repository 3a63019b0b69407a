#pragma once
// LogonStart: registers and deletes the Task Scheduler 2.0 task that starts a
// program at user logon. Each call runs its COM work on one worker thread and
// blocks until that thread has ended.
//
// Two static libraries: logonstart_disable (the deleting half) builds and
// links on its own; logonstart (the registering half) needs it.

// Replaces the task `taskName` in the root folder with one that starts
// `programPath` at every logon for the Administrators group, highest run level.
// -1: refused (null task name or program path, system before major version 6,
// a request still running); otherwise the worker's exit code: 0 or the COM
// result code of the step that stopped it.
int EnableLogonStartup(const wchar_t* taskName, const wchar_t* author,
                       const wchar_t* description, const wchar_t* programPath,
                       int allowParallelInstances);

// Deletes the task `taskName` from the root folder. -1: refused (null task
// name, system before major version 6, a request still running); the COM
// result code when COM, the service or its root folder cannot be reached;
// 0 otherwise, also when there is no such task.
int DisableLogonStartup(const wchar_t* taskName);
