#pragma once
// Runs a program as a debuggee and collects its debug output, in order.

#include <string>
#include <vector>

struct CapturedRun {
    bool started = false;          // false: CreateProcessW failed (see error)
    unsigned long error = 0;       // GetLastError of a failed start
    unsigned long exitCode = 0;
    // Each OUTPUT_DEBUG_STRING_EVENT text as the debugger received it (Wine
    // hands every line over as ANSI), without its terminating NUL.
    std::vector<std::string> lines;
};

struct CaptureOptions {
    int showWindow = -1;           // -1: no STARTF_USESHOWWINDOW; else wShowWindow
    std::wstring workingFolder;    // empty: the caller's current folder
};

// `application` is the program file; `commandLine` becomes the debuggee's full
// command line exactly as given (GetCommandLineW in the debuggee).
CapturedRun RunCapturingDebugOutput(const std::wstring& application,
                                    const std::wstring& commandLine,
                                    const CaptureOptions& options = CaptureOptions());

// One captured text as a single printable line: backslash, line breaks and
// other control characters are written as C escapes (\\, \n, \r, \t, \xNN),
// so a line's own break, or its absence, stays visible.
std::string EscapeDebugText(const std::string& text);
