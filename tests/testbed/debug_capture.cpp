#include "debug_capture.h"

#include <windows.h>

#include <cstdio>

namespace {

std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info)
{
    std::string text;
    SIZE_T units = info.nDebugStringLength;
    if (units == 0)
        return text;
    if (info.fUnicode) {
        std::wstring wide(units, L'\0');
        SIZE_T got = 0;
        ReadProcessMemory(process, info.lpDebugStringData, &wide[0], units * sizeof(wchar_t), &got);
        wide.resize(got / sizeof(wchar_t));
        while (!wide.empty() && wide.back() == L'\0')
            wide.pop_back();
        int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
        text.assign(n, '\0');
        if (n > 0)
            WideCharToMultiByte(CP_ACP, 0, wide.c_str(), (int)wide.size(), &text[0], n, nullptr, nullptr);
    } else {
        text.assign(units, '\0');
        SIZE_T got = 0;
        ReadProcessMemory(process, info.lpDebugStringData, &text[0], units, &got);
        text.resize(got);
        // The length counts the terminating NUL.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
    }
    return text;
}

}  // namespace

CapturedRun RunCapturingDebugOutput(const std::wstring& application,
                                    const std::wstring& commandLine,
                                    const CaptureOptions& options)
{
    CapturedRun run;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    if (options.showWindow >= 0) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = (WORD)options.showWindow;
    }
    PROCESS_INFORMATION pi = {};
    std::wstring line = commandLine;  // CreateProcessW may write into it
    line.push_back(L'\0');
    if (!CreateProcessW(application.c_str(), &line[0], nullptr, nullptr, FALSE,
                        DEBUG_ONLY_THIS_PROCESS, nullptr,
                        options.workingFolder.empty() ? nullptr : options.workingFolder.c_str(),
                        &si, &pi)) {
        run.error = GetLastError();
        return run;
    }
    run.started = true;

    for (;;) {
        DEBUG_EVENT ev = {};
        if (!WaitForDebugEvent(&ev, INFINITE))
            break;
        DWORD status = DBG_CONTINUE;
        bool done = false;
        switch (ev.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (ev.u.CreateProcessInfo.hFile)
                CloseHandle(ev.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (ev.u.LoadDll.hFile)
                CloseHandle(ev.u.LoadDll.hFile);
            break;
        case OUTPUT_DEBUG_STRING_EVENT:
            run.lines.push_back(ReadDebugString(pi.hProcess, ev.u.DebugString));
            break;
        case EXCEPTION_DEBUG_EVENT:
            // The loader's breakpoint is ours to continue; anything else
            // belongs to the program.
            if (ev.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            run.exitCode = ev.u.ExitProcess.dwExitCode;
            done = true;
            break;
        default:
            break;
        }
        ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, status);
        if (done)
            break;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return run;
}

std::string EscapeDebugText(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += (char)c;
            }
        }
    }
    return out;
}
