/*
 * Builds security descriptors for files: one that sets the owner to the process's user, and one
 * whose DACL holds a single access-allowed entry. TakeOwnershipWithPrivilege opens the process
 * token, enables the named privilege and writes the owner taken from the token's user.
 * AttachSingleEntryDacl and LookUpAdministratorsName serve callers that grant access by account
 * name.
 */
#include "security_access.h"

namespace {

// Closes the token on every return of TakeOwnershipWithPrivilege.
struct TokenHandle {
    HANDLE handle = nullptr;
    ~TokenHandle()
    {
        if (handle)
            CloseHandle(handle);
    }
};

// Enables one privilege in `token`. Only a clear last error counts as success:
// AdjustTokenPrivileges also returns TRUE when the token does not hold the
// privilege (ERROR_NOT_ALL_ASSIGNED).
bool EnablePrivilege(HANDLE token, const wchar_t* privilegeName)
{
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    if (!LookupPrivilegeValueW(nullptr, privilegeName, &privileges.Privileges[0].Luid))
        return false;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    return GetLastError() == ERROR_SUCCESS;
}

bool WriteOwnerFromToken(HANDLE token, const wchar_t* privilegeName,
                         SECURITY_DESCRIPTOR* descriptor, const wchar_t* path)
{
    if (!EnablePrivilege(token, privilegeName))
        return false;
    // The SID that TOKEN_USER points to follows it in the same buffer, so a bare TOKEN_USER would
    // be too small.
    union {
        TOKEN_USER user;
        BYTE bytes[4096];
    } tokenUser;
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenUser, &tokenUser, sizeof tokenUser, &size))
        return false;
    // The descriptor only points at the SID inside tokenUser, so it is written to the file before
    // this function returns.
    if (!AttachOwner(descriptor, tokenUser.user.User.Sid))
        return false;
    return SetFileSecurityW(path, OWNER_SECURITY_INFORMATION, descriptor) != FALSE;
}

}  // namespace

HeapAcl AttachSingleEntryDacl(SECURITY_DESCRIPTOR* descriptor, PSID sid, DWORD accessMask)
{
    // List header and the allowed entry's header and mask; the SID follows.
    const DWORD size = GetLengthSid(sid) + sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
    // Example: a SID with two subauthorities is 16 bytes, giving 16 + 8 + 12 - 4 = 32 bytes, since
    // SidStart is the SID's first DWORD.
    HeapAcl acl(static_cast<ACL*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size)));
    if (!acl)
        return nullptr;
    InitializeAcl(acl.get(), size, ACL_REVISION);
    if (!AddAccessAllowedAce(acl.get(), ACL_REVISION, accessMask, sid))
        return nullptr;
    // The descriptor refers to the list rather than copying it, so it is usable only while the
    // list stays allocated.
    if (!SetSecurityDescriptorDacl(descriptor, TRUE, acl.get(), FALSE))
        return nullptr;
    return acl;
}

int AttachOwner(SECURITY_DESCRIPTOR* descriptor, PSID sid)
{
    // FALSE marks the owner as given explicitly. As with the DACL, the SID is referenced, not
    // copied.
    return SetSecurityDescriptorOwner(descriptor, sid, FALSE) ? 1 : 0;
}

int TakeOwnershipWithPrivilege(const wchar_t* path, const wchar_t* privilegeName)
{
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    TokenHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_READ | TOKEN_ADJUST_PRIVILEGES, &token.handle))
        return 0;
    if (WriteOwnerFromToken(token.handle, privilegeName, &descriptor, path))
        return 1;
    // Every privilege of the token, not only the one enabled above.
    AdjustTokenPrivileges(token.handle, TRUE, nullptr, 0, nullptr, nullptr);
    return 0;
}

void LookUpAdministratorsName(wchar_t (&name)[256])
{
    // The name stays empty when the SID cannot be built.
    name[0] = L'\0';
    // The builtin Administrators alias. Its name is looked up rather than written in because it
    // differs with the system language.
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators))
        return;
    wchar_t domain[256] = {};
    DWORD nameLength = 256;
    DWORD domainLength = 256;
    SID_NAME_USE use;
    LookupAccountSidW(nullptr, administrators, name, &nameLength, domain, &domainLength, &use);
    // Terminates whatever LookupAccountSidW left; after a failed lookup the name may be empty.
    name[255] = L'\0';
    FreeSid(administrators);
}
