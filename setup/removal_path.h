#pragma once

#include <cstddef>

// Formats a path printf-style (`%s` takes a UTF-16 string) into `buffer` of
// `capacity` characters. 1 when the whole text and its terminator fit; 0
// otherwise, and then the buffer holds an empty text: a cut path must never
// reach the file system.
int FormatPath(wchar_t* buffer, size_t capacity, const wchar_t* format, ...);
