#pragma once

#include "cstring.h"

#include <cstddef>

// The Windows folder followed by "\system32", in `folder` (`capacity`
// characters, zero-filled first). False, with nothing usable in `folder`,
// when the whole path does not fit.
bool MakeSystemFolder(wchar_t* folder, size_t capacity);

// This program's own path, read with room for 1024 characters.
CString OwnModulePath();

// "<folder of modulePath>\data\409.msi"; the folder is the text before the
// last backslash, empty when there is none.
CString PackagePathFor(const CString& modulePath);
