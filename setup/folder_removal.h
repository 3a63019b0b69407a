#pragma once

#include <windows.h>

// Deletes a folder tree, taking ownership of and granting access to every
// entry first. Paths of 3 characters or fewer are refused with a trace line.
void RemoveFolder(const wchar_t* folderPath);

// 1 when the owner of `path` has been set to the user of the process token.
int TakeOwnership(const wchar_t* path);

// 1 when the DACL of `path` has been replaced by one entry that allows
// `accountName` the access `accessMask`.
int GrantAccess(const wchar_t* path, const wchar_t* accountName, DWORD accessMask);
