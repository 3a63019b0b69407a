/*
 * Finds running processes by executable name and ends the first whose name is a whole item of a
 * given list. The list copy and each process name are lowered in ASCII letters only, then compared
 * by IsWholeItemOf. So "Quellix.exe" in the list meets a process "QUELLIX.EXE" as "quellix.exe".
 */
#include "process_kill.h"

#include "debug_trace.h"

#include <windows.h>
#include <psapi.h>

#include <cstdlib>
#include <cwchar>

namespace {

// Only A-Z: the names are compared as the file system's ASCII folding would.
void LowerAscii(wchar_t* text)
{
    for (; *text; ++text) {
        if (*text >= L'A' && *text <= L'Z')
            *text = static_cast<wchar_t>(*text + (L'a' - L'A'));
    }
}

bool IsSeparator(wchar_t c)
{
    if (c >= 0x01 && c <= 0x1F)
        return true;
    // wcschr also finds the terminator when c is NUL, so NUL is excluded here; the callers test
    // for the string's end themselves.
    return wcschr(L" ,;\"*/:<>?\\|", c) != nullptr && c != L'\0';
}

}  // namespace

bool IsWholeItemOf(const wchar_t* name, const wchar_t* list)
{
    size_t length = wcslen(name);
    if (length == 0)
        return false;
    // Searching on from at + 1, not past the match, also finds overlapping hits. Example: for
    // "a.exe" in "xa.exe,a.exe", the first hit follows 'x' and does not start an item; the second
    // follows ',' and ends at NUL, so the result is true.
    for (const wchar_t* at = wcsstr(list, name); at; at = wcsstr(at + 1, name)) {
        bool startsItem = at == list || IsSeparator(at[-1]);
        wchar_t after = at[length];
        bool endsItem = after == L'\0' || IsSeparator(after);
        if (startsItem && endsItem)
            return true;
    }
    return false;
}

void KillProcessesByName(const wchar_t* nameList)
{
    DebugTrace(L"Original input list: %s\n", nameList);
    wchar_t* list = _wcsdup(nameList);
    if (!list)
        return;   // nothing to compare against: end nothing
    LowerAscii(list);
    DebugTrace(L"Input list of process to be killed: %s\n", list);

    DWORD ids[1024] = {};
    DWORD bytes = 0;
    // There is room for 1024 ids; on a system with more processes, the rest are not looked at.
    if (!EnumProcesses(ids, sizeof ids, &bytes)) {
        free(list);
        return;
    }
    DWORD count = bytes / sizeof(DWORD);
    if (count > 1024)
        count = 1024;

    for (DWORD i = 0; i < count; ++i) {
        DWORD id = ids[i];
        if (id == 0)
            continue;
        wchar_t name[260] = L"<unknown>";
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE, FALSE, id);
        if (!process)
            continue;
        HMODULE module = nullptr;
        DWORD needed = 0;
        // The first module listed is the executable, so its base name is the process name; when
        // the list cannot be read, the name stays "<unknown>".
        if (EnumProcessModules(process, &module, sizeof module, &needed))
            GetModuleBaseNameW(process, module, name, 260);
        name[259] = L'\0';
        DebugTrace(L"%s  (PID: %u)\n", name, static_cast<unsigned>(id));
        LowerAscii(name);
        if (!IsWholeItemOf(name, list)) {
            CloseHandle(process);
            continue;
        }
        DebugTrace(L"Found %s\n", name);
        // Stops at the first successful termination; after a failed one, the next process is
        // tried.
        if (TerminateProcess(process, 0)) {
            DebugTrace(L"Terminated %s\n", name);
            CloseHandle(process);
            free(list);
            return;
        }
        DebugTrace(L"Failed to terminate %s\n", name);
        CloseHandle(process);
    }
    free(list);
}
