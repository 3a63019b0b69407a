#include "folder_removal.h"

// Placeholder until the folder removal lands.
void RemoveFolder(const wchar_t*) {}
int TakeOwnership(const wchar_t*) { return 0; }
int GrantAccess(const wchar_t*, const wchar_t*, DWORD) { return 0; }
