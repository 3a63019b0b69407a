#include "debug_trace.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>

void DebugTrace(const wchar_t* format, ...)
{
    static const wchar_t prefix[] = L"<Quellix><Perelin> ";
    const size_t prefixLength = sizeof prefix / sizeof prefix[0] - 1;
    wchar_t line[256] = {};
    wmemcpy(line, prefix, prefixLength);
    // The last character stays NUL: _vsnwprintf leaves a cut text
    // unterminated, so it is never given that slot.
    va_list args;
    va_start(args, format);
    _vsnwprintf(line + prefixLength, 256 - prefixLength - 1, format, args);
    va_end(args);
    line[255] = L'\0';
    OutputDebugStringW(line);
}
