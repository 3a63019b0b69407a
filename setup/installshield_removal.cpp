#include "installshield_removal.h"

#include "debug_trace.h"
#include "folder_removal.h"
#include "logonstart.h"
#include "removal_path.h"
#include "windows_version.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cwchar>

namespace {

const wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kProductName[] = L"Ambrevo";
const size_t kTargetCapacity = 1024;

void RemoveStartupEntries()
{
    if (IsVistaOrLater()) {
        DisableLogonStartup(kProductName);
    } else {
        SHDeleteValueW(HKEY_LOCAL_MACHINE, kRunKey, L"Korvel Ambrevo");
        SHDeleteValueW(HKEY_LOCAL_MACHINE, kRunKey, kProductName);
    }
    SHDeleteValueW(HKEY_LOCAL_MACHINE, kRunKey, L"QuellixTray");
}

// The shortcut's target path as stored (environment references unexpanded)
// into `target`. A target that fills the whole buffer may have been cut by
// GetPath, so it counts as unreadable.
bool ReadTarget(IShellLinkW* link, wchar_t* target)
{
    if (FAILED(link->GetPath(target, static_cast<int>(kTargetCapacity), nullptr, SLGP_RAWPATH)))
        return false;
    return wcsnlen(target, kTargetCapacity) < kTargetCapacity - 1;
}

// The part before the last backslash; empty without one.
void CutToFolder(wchar_t* target)
{
    wchar_t* lastBackslash = wcsrchr(target, L'\\');
    if (lastBackslash)
        *lastBackslash = L'\0';
    else
        target[0] = L'\0';
}

// Reads the shortcut at `shortcutPath`; when its target is read, removes the
// start-up entries and the install folder. The interfaces are released
// before COM is uninitialised, so no holder that releases at scope end.
void RemoveInstallationOf(const wchar_t* shortcutPath)
{
    CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    wchar_t target[kTargetCapacity] = {};
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))
        && SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))
        && SUCCEEDED(file->Load(shortcutPath, STGM_READ))
        && ReadTarget(link, target)) {
        CutToFolder(target);
        RemoveStartupEntries();
        RemoveFolder(target);
    }
    if (file)
        file->Release();
    if (link)
        link->Release();
    CoUninitialize();
}

// Steps from the shortcut search to its deletion. `szLnk` holds the expected
// path on entry.
void RemoveShortcutAndInstallation(const wchar_t* programsFolder, wchar_t (&szLnk)[MAX_PATH])
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(szLnk, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    // Under the name as stored on disk, letter case included.
    if (!FormatPath(szLnk, MAX_PATH, L"%s\\Korvel Utility\\%s", programsFolder, found.cFileName)) {
        FindClose(search);
        return;
    }
    DebugTrace(L"szLnk after FindFirstFile = %s\n", szLnk);
    RemoveInstallationOf(szLnk);
    DeleteFileW(szLnk);
    FindClose(search);
}

// An empty path would make SHDeleteKeyW walk HKEY_LOCAL_MACHINE itself. The
// caller's text is empty only when a copy of it found no memory.
void DeleteUninstallEntry(const CString& uninstallKeyPath)
{
    if (uninstallKeyPath.IsEmpty()) {
        DebugTrace(L"Uninstall entry left: its key path is empty\n");
        return;
    }
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, uninstallKeyPath);
}

}  // namespace

void RemoveInstallShieldPackage(CString uninstallKeyPath)
{
    wchar_t programsFolder[MAX_PATH] = {};
    wchar_t szLnk[MAX_PATH] = {};
    if (SHGetSpecialFolderPathW(nullptr, programsFolder, CSIDL_COMMON_PROGRAMS, FALSE)
        && FormatPath(szLnk, MAX_PATH, L"%s\\Korvel Utility\\%s.Lnk", programsFolder, kProductName)) {
        DebugTrace(L"szLnk = %s\n", szLnk);
        RemoveShortcutAndInstallation(programsFolder, szLnk);
    }
    DeleteUninstallEntry(uninstallKeyPath);
}
