// capture.exe [--show=N] [--cwd=FOLDER] PROGRAM COMMAND-LINE
//
// Starts PROGRAM as a debuggee whose full command line is COMMAND-LINE exactly
// (everything after the one blank that follows PROGRAM, quotes and trailing
// blanks included), prints every debug output text it sends, one escaped text
// per line (see EscapeDebugText), and exits with the program's exit code.
#include "debug_capture.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Passes over one token of a raw command line the way the run-time start-up
// passes over a program name: double quotes toggle, blanks end it outside.
const wchar_t* SkipToken(const wchar_t* p, std::wstring* token)
{
    bool quoted = false;
    while (*p && (quoted || *p > L' ')) {
        if (*p == L'"')
            quoted = !quoted;
        else if (token)
            token->push_back(*p);
        ++p;
    }
    return p;
}

const wchar_t* SkipBlanks(const wchar_t* p)
{
    while (*p && *p <= L' ')
        ++p;
    return p;
}

}  // namespace

int wmain()
{
    _setmode(_fileno(stdout), _O_BINARY);
    const wchar_t* p = SkipBlanks(SkipToken(GetCommandLineW(), nullptr));
    CaptureOptions options;
    while (std::wcsncmp(p, L"--", 2) == 0) {
        std::wstring option;
        p = SkipBlanks(SkipToken(p, &option));
        if (option.compare(0, 7, L"--show=") == 0)
            options.showWindow = _wtoi(option.c_str() + 7);
        else if (option.compare(0, 6, L"--cwd=") == 0)
            options.workingFolder = option.substr(6);
    }
    std::wstring program;
    p = SkipToken(p, &program);
    if (program.empty()) {
        std::fputs("usage: capture [--show=N] [--cwd=FOLDER] PROGRAM COMMAND-LINE\n", stderr);
        return 127;
    }
    if (*p)
        ++p;  // the one separator; the rest is the command line as it stands
    CapturedRun run = RunCapturingDebugOutput(program, p, options);
    if (!run.started) {
        std::fprintf(stderr, "capture: cannot start %ls: error %lu\n", program.c_str(), run.error);
        return 127;
    }
    for (const std::string& line : run.lines)
        std::printf("%s\n", EscapeDebugText(line).c_str());
    std::fflush(stdout);
    return (int)run.exitCode;
}
