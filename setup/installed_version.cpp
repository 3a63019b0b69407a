#include "installed_version.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

const wchar_t uninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t entryPathFormat[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s";
const wchar_t productName[] = L"Korvel Ambrevo";

// Reads a REG_SZ value into `buffer` (`capacity` characters, cleared here)
// and terminates it. A value stored without a NUL is taken up to its own
// end; one that fills the whole buffer without a NUL would need one more
// character than there is, so it counts as too long, like a longer value.
bool ReadStringValue(HKEY key, const wchar_t* name, wchar_t* buffer, size_t capacity)
{
    wmemset(buffer, L'\0', capacity);
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>(capacity * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) != ERROR_SUCCESS)
        return false;
    if (type != REG_SZ)
        return false;
    size_t length = wcsnlen(buffer, bytes / sizeof(wchar_t));
    if (length >= capacity)
        return false;
    buffer[length] = L'\0';
    return true;
}

}  // namespace

int FindInstalledVersion(CString& version, CString& keyPath)
{
    version.Empty();

    HKEY uninstall;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, uninstallKey, 0, KEY_ENUMERATE_SUB_KEYS, &uninstall) == ERROR_SUCCESS) {
        wchar_t subKeyName[1024];
        wchar_t entryPath[1024];
        wchar_t displayName[100] = {};
        wchar_t displayVersion[30];
        bool found = false;
        for (DWORD index = 0; !found; ++index) {
            DWORD nameLength = 1024;
            FILETIME lastWrite;
            if (RegEnumKeyExW(uninstall, index, subKeyName, &nameLength, nullptr, nullptr, nullptr, &lastWrite) != ERROR_SUCCESS)
                break;

            wmemset(entryPath, L'\0', 1024);
            int written = _snwprintf(entryPath, 1024, entryPathFormat, subKeyName);
            if (written < 0 || written >= 1024)
                continue;   // a cut path would name another key

            HKEY entry;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, entryPath, 0, KEY_QUERY_VALUE, &entry) != ERROR_SUCCESS)
                continue;
            if (ReadStringValue(entry, L"DisplayName", displayName, 100) && displayName[0] &&
                lstrcmpiW(displayName, productName) == 0) {
                found = true;
                keyPath = entryPath;
                if (ReadStringValue(entry, L"DisplayVersion", displayVersion, 30))
                    version = displayVersion;
            }
            RegCloseKey(entry);
        }
        RegCloseKey(uninstall);
    }
    return version.IsEmpty() ? 0 : 1;
}
