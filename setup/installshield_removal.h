#pragma once

#include "cstring.h"

// Removes an installation of the older installer generation by hand: its
// start-up entries, install folder, Start-menu shortcut and, last, the
// uninstall entry at `uninstallKeyPath` (relative to HKEY_LOCAL_MACHINE; an
// empty path deletes no key).
void RemoveInstallShieldPackage(CString uninstallKeyPath);
