#include "removal_path.h"

#include <cstdarg>
#include <cstdio>

int FormatPath(wchar_t* buffer, size_t capacity, const wchar_t* format, ...)
{
    if (capacity == 0)
        return 0;
    va_list args;
    va_start(args, format);
    // The run-time's own _vsnwprintf: -1 when the text does not fit, and no
    // terminator when it fills the buffer exactly.
    int length = _vsnwprintf(buffer, capacity, format, args);
    va_end(args);
    if (length < 0 || static_cast<size_t>(length) >= capacity) {
        buffer[0] = L'\0';
        return 0;
    }
    return 1;
}
