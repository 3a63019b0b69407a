#include "folder_removal.h"

#include "debug_trace.h"
#include "removal_path.h"
#include "security_access.h"

#include <cwchar>

namespace {

const size_t kPathCapacity = 1024;

bool IsDotOrDotDot(const wchar_t* name)
{
    return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0;
}

// A junction or symbolic link: its attributes, owner and access list are
// those of its target, and entering it would empty the target. Only the
// link itself goes.
bool IsLink(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void RemoveLink(const wchar_t* path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(path);
    else
        DeleteFileW(path);
}

void ClearReadOnly(const wchar_t* path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
}

// Ownership and access go to the Administrators group, not to everyone: an
// entry that still cannot be deleted must not be left writable by every user.
void TakeOver(const wchar_t* path, const wchar_t* accountName)
{
    TakeOwnership(path);
    GrantAccess(path, accountName, GENERIC_ALL);
}

}  // namespace

void RemoveFolder(const wchar_t* folderPath)
{
    if (wcslen(folderPath) <= 3) {
        DebugTrace(L"RemoveFolder, ignore \"%s\" folder\n", folderPath);
        return;
    }
    const DWORD ownAttributes = GetFileAttributesW(folderPath);
    if (ownAttributes != INVALID_FILE_ATTRIBUTES && IsLink(ownAttributes)) {
        RemoveLink(folderPath, ownAttributes);
        return;
    }

    wchar_t path[kPathCapacity];
    if (!FormatPath(path, kPathCapacity, L"%s\\*.*", folderPath))
        return;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(path, &entry);
    if (search == INVALID_HANDLE_VALUE || search == nullptr)
        return;

    wchar_t accountName[256];
    LookUpAdministratorsName(accountName);

    do {
        if (IsDotOrDotDot(entry.cFileName))
            continue;
        // A path that does not fit is passed over rather than cut: a cut
        // path names some other entry.
        if (!FormatPath(path, kPathCapacity, L"%s\\%s", folderPath, entry.cFileName))
            continue;
        const DWORD attributes = entry.dwFileAttributes;
        if (IsLink(attributes)) {
            RemoveLink(path, attributes);
            continue;
        }
        ClearReadOnly(path, attributes);
        TakeOver(path, accountName);
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveFolder(path);
        else
            DeleteFileW(path);
    } while (FindNextFileW(search, &entry));
    FindClose(search);

    const DWORD attributesNow = GetFileAttributesW(folderPath);
    if (attributesNow != INVALID_FILE_ATTRIBUTES)
        ClearReadOnly(folderPath, attributesNow);
    TakeOver(folderPath, accountName);
    RemoveDirectoryW(folderPath);
}

int TakeOwnership(const wchar_t* path)
{
    return TakeOwnershipWithPrivilege(path, L"SeTakeOwnershipPrivilege");
}

int GrantAccess(const wchar_t* path, const wchar_t* accountName, DWORD accessMask)
{
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    union {
        SID sid;
        BYTE bytes[4096];
    } account;
    DWORD sidSize = sizeof account;
    wchar_t domain[1024];
    DWORD domainLength = 1024;
    SID_NAME_USE use;
    if (!LookupAccountNameW(nullptr, accountName, &account, &sidSize, domain, &domainLength, &use))
        return 0;
    HeapAcl acl = AttachSingleEntryDacl(&descriptor, &account, accessMask);
    if (!acl)
        return 0;
    return SetFileSecurityW(path, DACL_SECURITY_INFORMATION, &descriptor) ? 1 : 0;
}
