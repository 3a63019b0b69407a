// Calls one of Setup's tracing functions, so that a test can capture what it
// sends to the debug-output channel:
//   setup_probe trace FORMAT [TEXT]   DebugTrace(FORMAT, TEXT); "\n" in
//                                     FORMAT stands for a line break
//   setup_probe kill LIST             KillProcessesByName(LIST)
#include "debug_trace.h"
#include "process_kill.h"

#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 1;
    std::wstring mode = argv[1];
    if (mode == L"trace") {
        std::wstring format;
        for (const wchar_t* p = argv[2]; *p; ++p) {
            if (p[0] == L'\\' && p[1] == L'n') {
                format.push_back(L'\n');
                ++p;
            } else {
                format.push_back(*p);
            }
        }
        DebugTrace(format.c_str(), argc > 3 ? argv[3] : L"");
        return 0;
    }
    if (mode == L"kill") {
        KillProcessesByName(argv[2]);
        return 0;
    }
    return 1;
}
