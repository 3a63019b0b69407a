#include "version_compare.h"

#include <climits>
#include <cstdlib>
#include <cwchar>

namespace {

const int partCount = 9;

// One piece: blanks, a sign, an optional 0x, then hex digits up to the first
// other character; clamped to the signed 32-bit range.
int ReadPart(const wchar_t* piece)
{
    const wchar_t* p = piece;
    while (*p == L' ' || (*p >= L'\t' && *p <= L'\r'))
        ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-')
        negative = *p++ == L'-';
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X'))
        p += 2;
    long long value = 0;
    for (;; ++p) {
        int digit;
        if (*p >= L'0' && *p <= L'9') digit = *p - L'0';
        else if (*p >= L'a' && *p <= L'f') digit = *p - L'a' + 10;
        else if (*p >= L'A' && *p <= L'F') digit = *p - L'A' + 10;
        else break;
        if (value <= INT_MAX)   // beyond that it only has to stay beyond
            value = value * 16 + digit;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Fills `parts` from `text`; false when the working copy cannot be made.
bool ReadVersion(const wchar_t* text, int (&parts)[partCount])
{
    for (int& part : parts)
        part = 0;
    wchar_t* copy = _wcsdup(text);
    if (!copy)
        return false;
    wchar_t* p = copy;
    if (*p == L'V' || *p == L'v')
        ++p;
    int position = 0;
    while (*p) {
        wchar_t* dot = wcschr(p, L'.');
        if (dot)
            *dot = L'\0';
        if (*p && position < partCount)   // empty pieces take no position
            parts[position++] = ReadPart(p);
        if (!dot)
            break;
        p = dot + 1;
    }
    free(copy);
    return true;
}

}  // namespace

int IsVersionLower(const wchar_t* first, const wchar_t* second)
{
    if (!first || !second)
        return 0;
    int a[partCount], b[partCount];
    // Without memory the answer is "not lower": the caller then takes the
    // Windows Installer road, which leaves files alone when it does not apply.
    if (!ReadVersion(first, a) || !ReadVersion(second, b))
        return 0;
    for (int i = 0; i < partCount; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? 1 : 0;
    }
    return 0;
}
