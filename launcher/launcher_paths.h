#pragma once
// Launcher's text work: its own folder and the path its Run value names.

#include <windows.h>

// Cuts the module path in `folder` (as GetModuleFileNameW left it, having
// returned `copied`) to its folder, without a trailing backslash. A failed
// call (0) or a path that did not fit (260 or more: possibly unterminated
// on XP) leaves the empty text. A path without backslash stays whole.
void CutToFolder(wchar_t (&folder)[MAX_PATH], DWORD copied);

// "<folder>\Quellix.exe" into `path`, zero-filled first; a result longer
// than 259 characters is cut there and terminated.
void FormatRunValuePath(wchar_t (&path)[MAX_PATH], const wchar_t* folder);

// "<Quellix><Launcher> nCmdShow = <n>\n" into `line`, zero-filled first.
void FormatTraceLine(wchar_t (&line)[1024], int nCmdShow);
