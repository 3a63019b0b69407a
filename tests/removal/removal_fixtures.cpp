/*
 * Implements the shared test helpers: reading and adjusting the current process token's
 * privileges, building and listing file trees, locating the common Start-menu programs folder and
 * saving shell links. PrivilegeEnabled and EnabledPrivilegeCount both work from a fresh snapshot
 * taken by ReadTokenPrivileges, so each call sees the token as it is at that moment. ListTree
 * hands ListInto a root that ends in a backslash and sorts what it collects, so tests can compare
 * against ordered vectors. SaveShortcut pairs its own CoInitializeEx with CoUninitialize around
 * the COM calls.
 */
#include "removal_fixtures.h"

#include "testbed.h"

#include <shlobj.h>

#include <algorithm>

namespace removaltest {

const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

namespace {

std::vector<LUID_AND_ATTRIBUTES> ReadTokenPrivileges()
{
    std::vector<LUID_AND_ATTRIBUTES> result;
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return result;
    DWORD size = 0;
    // The first call passes no buffer and serves only to learn the required size in `size`.
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    // At least one byte, so data() is never null; if the size query gave 0, the second call fails
    // and the result stays empty.
    std::vector<BYTE> buffer(size ? size : 1);
    if (GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
        const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
        // PrivilegeCount entries follow the header inside the same buffer.
        result.assign(privileges->Privileges, privileges->Privileges + privileges->PrivilegeCount);
    }
    CloseHandle(token);
    return result;
}

void ListInto(const std::wstring& root, const std::wstring& relative, std::vector<std::wstring>* out)
{
    WIN32_FIND_DATAW entry;
    // Root and relative both end in a backslash (relative may be empty), e.g. "C:\t\" + "sub\" +
    // "*" gives "C:\t\sub\*".
    HANDLE search = FindFirstFileW((root + relative + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out->push_back(relative + name + L"\\");
            // A reparse-point folder (link or junction) is listed but never entered, so its
            // target's contents never show up inside the tree and a link loop cannot recurse
            // without end.
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                ListInto(root, relative + name + L"\\", out);
        } else {
            out->push_back(relative + name);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

}  // namespace

bool PrivilegeEnabled(const wchar_t* name)
{
    LUID luid;
    if (!LookupPrivilegeValueW(nullptr, name, &luid))
        return false;
    // LUID has no equality operator, so both halves are compared; a privilege the token does not
    // hold at all counts as not enabled.
    for (const auto& privilege : ReadTokenPrivileges())
        if (privilege.Luid.LowPart == luid.LowPart && privilege.Luid.HighPart == luid.HighPart)
            return (privilege.Attributes & SE_PRIVILEGE_ENABLED) != 0;
    return false;
}

int EnabledPrivilegeCount()
{
    int count = 0;
    for (const auto& privilege : ReadTokenPrivileges())
        count += (privilege.Attributes & SE_PRIVILEGE_ENABLED) ? 1 : 0;
    return count;
}

bool EnablePrivilege(const wchar_t* name)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token))
        return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // AdjustTokenPrivileges answers TRUE even when it assigned nothing, setting
    // ERROR_NOT_ALL_ASSIGNED, so only the GetLastError check catches a token that lacks the
    // privilege.
    bool ok = LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)
        && AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)
        && GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return ok;
}

void MakeTree(const std::wstring& root, const std::vector<std::wstring>& entries)
{
    testbed::MakeFolders(root);
    for (const auto& entry : entries) {
        // A trailing backslash marks a folder, e.g. "sub\deeper\empty\" creates that empty folder
        // and no file.
        if (!entry.empty() && entry.back() == L'\\') {
            testbed::MakeFolders(root + L"\\" + entry.substr(0, entry.size() - 1));
        } else {
            // Parent folders are created before the file is written, so "sub\b.txt" works without
            // a separate "sub\" entry.
            size_t cut = entry.find_last_of(L'\\');
            if (cut != std::wstring::npos)
                testbed::MakeFolders(root + L"\\" + entry.substr(0, cut));
            testbed::WriteTextFile(root + L"\\" + entry, std::string(entry.begin(), entry.end()));
        }
    }
}

std::vector<std::wstring> ListTree(const std::wstring& root)
{
    std::vector<std::wstring> out;
    ListInto(root + L"\\", L"", &out);
    // Sorting removes any dependence on the order FindNextFileW returns; a folder "ro\" sorts just
    // before its own entries such as "ro\held.txt".
    std::sort(out.begin(), out.end());
    return out;
}

std::wstring CommonProgramsFolder()
{
    wchar_t folder[MAX_PATH] = {};
    // The result is not checked; the zero-filled buffer makes a failed lookup return an empty
    // string.
    SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_PROGRAMS, FALSE);
    return folder;
}

bool SaveShortcut(const std::wstring& path, const std::wstring& target)
{
    // S_FALSE (already initialized on this thread) still counts as SUCCEEDED, so the closing
    // CoUninitialize balances this call either way; a failure such as a different apartment mode
    // skips it.
    HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    // Each step runs only if the previous one succeeded, so a failed creation leaves both pointers
    // null.
    bool saved = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                            reinterpret_cast<void**>(&link)))
        && SUCCEEDED(link->SetPath(target.c_str()))
        && SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))
        && SUCCEEDED(file->Save(path.c_str(), TRUE));
    // Releases whichever interfaces were actually obtained, in reverse order of acquisition.
    if (file)
        file->Release();
    if (link)
        link->Release();
    if (SUCCEEDED(started))
        CoUninitialize();
    return saved;
}

}  // namespace removaltest
