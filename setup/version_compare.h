#pragma once

// 1 when the dotted version `first` is lower than `second`, else 0 (also when
// either is null). Parts are base-16 numbers, up to nine are compared; one
// leading "V"/"v" is skipped.
int IsVersionLower(const wchar_t* first, const wchar_t* second);
