#pragma once

// Formats one debug line behind "<Quellix><Perelin> " (at most 255
// characters, cut there) and sends it to the debug-output channel. `%s` takes
// a UTF-16 string, `%u` an unsigned 32-bit number. No line break is added.
void DebugTrace(const wchar_t* format, ...);
