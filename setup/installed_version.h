#pragma once

#include "cstring.h"

// Looks for the first uninstall entry (HKLM, 32-bit view on 64-bit Windows)
// whose DisplayName is "Korvel Ambrevo" without regard to case. 1 when it has
// a non-empty REG_SZ DisplayVersion: `version` then holds it. `version` is
// emptied first; `keyPath` gets the matching entry's path (relative to HKLM)
// and is left alone when no entry matches.
int FindInstalledVersion(CString& version, CString& keyPath);
