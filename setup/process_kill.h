#pragma once

// Ends the first running process (in the system's order) whose executable
// name, compared with ASCII letters folded, stands in `nameList` as a whole
// item. Items are separated by blanks, tabs, commas, semicolons and the
// characters a file name cannot hold. At most one process is ended; what it
// does shows only in the debug trace.
void KillProcessesByName(const wchar_t* nameList);

// True when `name` occurs in `list` bounded on both sides by the list's ends
// or separators. Both are compared as they are, code unit by code unit.
bool IsWholeItemOf(const wchar_t* name, const wchar_t* list);
