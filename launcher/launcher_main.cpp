// Launcher: switches the tray program's start at user logon on or off, by a
// logon task on Windows Vista and later, by the machine's Run key before.
#include <windows.h>

#include <wchar.h>

#include "launcher_paths.h"
#include "logonstart.h"
#include "windows_version.h"

namespace {

const wchar_t kTaskName[] = L"Korvel Ambrevo";
const wchar_t kAuthor[] = L"Dravinex Computer Inc.";
const wchar_t kOldTaskName[] = L"Quellix";
const wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValue[] = L"QuellixTray";
const size_t kLengthThreshold = 16;

void SwitchLogonTask(const wchar_t* commandLine, size_t length)
{
    if (length > 0)
        EnableLogonStartup(kTaskName, kAuthor, nullptr, commandLine, 1);
    else
        DisableLogonStartup(kTaskName);
    DisableLogonStartup(kOldTaskName);
}

// Before Vista only the command line's length counts; the value always names
// Quellix.exe beside Launcher.
void SwitchRunValue(const wchar_t* folder, size_t length)
{
    wchar_t path[MAX_PATH];
    FormatRunValuePath(path, folder);
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    if (length > kLengthThreshold) {
        RegSetValueExW(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                       static_cast<DWORD>((wcslen(path) + 1) * sizeof(wchar_t)));
    } else {
        RegDeleteValueW(key, kRunValue);
    }
    RegCloseKey(key);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int nCmdShow)
{
    wchar_t folder[MAX_PATH];
    ZeroMemory(folder, sizeof folder);
    CutToFolder(folder, GetModuleFileNameW(nullptr, folder, MAX_PATH));

    wchar_t line[1024];
    FormatTraceLine(line, nCmdShow);
    OutputDebugStringW(line);

    size_t length = wcslen(commandLine);
    if (IsVistaOrLater())
        SwitchLogonTask(commandLine, length);
    else
        SwitchRunValue(folder, length);
    return 0;
}
