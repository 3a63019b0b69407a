/*
 * Starts a program hidden through the shell and waits for it, with a limit. It makes one 100 ms
 * wait, then up to 600 more, dispatching the thread's queued messages before each, about a minute
 * in all. A program still running after the last wait is terminated.
 */
#include "hidden_run.h"

#include <windows.h>
#include <shellapi.h>

namespace {

const DWORD waitStepMs = 100;
const int passLimit = 600;

}  // namespace

int RunHiddenAndWait(const wchar_t* workingFolder, const wchar_t* programFile, const wchar_t* parameters)
{
    SHELLEXECUTEINFOW launch = {};
    launch.cbSize = sizeof launch;
    launch.fMask = SEE_MASK_NOCLOSEPROCESS;
    launch.hwnd = nullptr;
    launch.lpVerb = L"open";
    launch.lpFile = programFile;
    launch.lpParameters = parameters;
    launch.lpDirectory = workingFolder;
    launch.nShow = SW_HIDE;
    if (!ShellExecuteExW(&launch))
        return 1;
    HANDLE process = launch.hProcess;
    if (!process)
        return 1;

    // An exit within the first 100 ms, or a failed wait, returns 1 at once without dispatching
    // messages.
    if (WaitForSingleObject(process, waitStepMs) != WAIT_TIMEOUT) {
        CloseHandle(process);
        return 1;
    }
    for (int passesLeft = passLimit; passesLeft > 0; --passesLeft) {
        // Keep this thread's windows answering while the program runs.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (WaitForSingleObject(process, waitStepMs) != WAIT_TIMEOUT) {
            CloseHandle(process);
            return 1;
        }
    }
    // All 601 waits timed out, after roughly 60 s.
    TerminateProcess(process, 0);
    CloseHandle(process);
    return 0;
}
