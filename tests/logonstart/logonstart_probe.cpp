// Makes LogonStart requests and reports results and trace texts as debug
// output, so that a test can run it under a Windows version of its choice.
//   logonstart_probe            the two version tests
//   logonstart_probe requests   also null-argument and valid requests
//                               (meant for a system before Vista)
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "logonstart.h"
#include "logonstart_internal.h"
#include "windows_version.h"

static void Report(const wchar_t* format, int value)
{
    wchar_t line[512] = {};
    _snwprintf(line, 511, format, value);
    OutputDebugStringW(line);
}

void LogonStartTrace(const wchar_t* format, ...)
{
    wchar_t line[512] = {};
    _snwprintf(line, 511, L"trace: %s", format);
    OutputDebugStringW(line);
}

int wmain(int argc, wchar_t** argv)
{
    Report(L"vista=%d", IsVistaOrLater());
    Report(L"supported=%d", IsLogonStartSupported());
    if (argc > 1 && wcscmp(argv[1], L"requests") == 0) {
        Report(L"enable-null-name=%d", EnableLogonStartup(nullptr, nullptr, nullptr, L"C:\\p.exe", 1));
        Report(L"disable-null-name=%d", DisableLogonStartup(nullptr));
        Report(L"enable=%d", EnableLogonStartup(L"QTest Probe", nullptr, nullptr, L"C:\\p.exe", 1));
        Report(L"disable=%d", DisableLogonStartup(L"QTest Probe"));
    }
    return 0;
}
