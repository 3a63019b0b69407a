#include "launcher_paths.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

void CutToFolder(wchar_t (&folder)[MAX_PATH], DWORD copied)
{
    if (copied == 0 || copied >= MAX_PATH) {
        ZeroMemory(folder, sizeof folder);
        return;
    }
    wchar_t* lastBackslash = wcsrchr(folder, L'\\');
    if (lastBackslash)
        *lastBackslash = L'\0';
}

// The run-time's _snwprintf keeps %s wide (ISO printf would read 8-bit). It
// writes no terminator when the text does not fit, so it is given one unit
// less than the zero-filled buffer: the last unit stays the terminator.
void FormatRunValuePath(wchar_t (&path)[MAX_PATH], const wchar_t* folder)
{
    ZeroMemory(path, sizeof path);
    _snwprintf(path, MAX_PATH - 1, L"%s\\Quellix.exe", folder);
}

void FormatTraceLine(wchar_t (&line)[1024], int nCmdShow)
{
    ZeroMemory(line, sizeof line);
    _snwprintf(line, 1024 - 1, L"<Quellix><Launcher> nCmdShow = %d\n", nCmdShow);
}
