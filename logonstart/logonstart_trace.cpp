// The trace hook, alone in this file: a program that defines its own
// LogonStartTrace (a test that records the messages) gets that one instead.
#include "logonstart_internal.h"

void LogonStartTrace(const wchar_t*, ...)
{
}
