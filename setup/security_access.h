#pragma once

#include <windows.h>

#include <memory>

// What ownership and access changes build in memory before they are written
// to a file, kept apart so that what is built can be checked on its own.

struct HeapAclDeleter {
    void operator()(ACL* acl) const { HeapFree(GetProcessHeap(), 0, acl); }
};
using HeapAcl = std::unique_ptr<ACL, HeapAclDeleter>;

// Gives the initialised absolute `descriptor` a DACL of exactly one entry that
// allows `sid` the access `accessMask`, without inheritance flags. The list
// is allocated on the heap with room for that entry only (the SID's length
// and 16 bytes) and returned; the descriptor points into it, so it must live
// as long as the descriptor is used. Null when a step fails (nothing is then
// left allocated).
HeapAcl AttachSingleEntryDacl(SECURITY_DESCRIPTOR* descriptor, PSID sid, DWORD accessMask);

// Gives the initialised absolute `descriptor` the owner `sid` (not
// defaulted). 1 on success.
int AttachOwner(SECURITY_DESCRIPTOR* descriptor, PSID sid);

// TakeOwnership with the privilege to enable named by the caller; TakeOwnership
// passes "SeTakeOwnershipPrivilege".
int TakeOwnershipWithPrivilege(const wchar_t* path, const wchar_t* privilegeName);

// The local name of the built-in Administrators group (S-1-5-32-544) in
// `name` (256 characters); left empty when it cannot be looked up.
void LookUpAdministratorsName(wchar_t (&name)[256]);
