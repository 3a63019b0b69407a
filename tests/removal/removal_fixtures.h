#pragma once
// What the removal tests share: token privileges, trees on disk, the Start
// menu shortcut folder, the uninstall and Run keys.

#include <windows.h>

#include <string>
#include <vector>

namespace removaltest {

// Privileges of this process's token.
bool PrivilegeEnabled(const wchar_t* name);
int EnabledPrivilegeCount();
bool EnablePrivilege(const wchar_t* name);

// A tree below `root`: entries ending in '\' are folders, others files whose
// content is their own relative path.
void MakeTree(const std::wstring& root, const std::vector<std::wstring>& entries);
// Every entry below `root`, relative and sorted, folders with a trailing '\'.
std::vector<std::wstring> ListTree(const std::wstring& root);

// The common Start-menu programs folder.
std::wstring CommonProgramsFolder();

// A shell link at `path` whose target is `target` (IShellLinkW::SetPath,
// IPersistFile::Save).
bool SaveShortcut(const std::wstring& path, const std::wstring& target);

extern const wchar_t kUninstallKey[];
extern const wchar_t kRunKey[];

}  // namespace removaltest
