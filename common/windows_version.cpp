#include "windows_version.h"

#include <windows.h>

int IsVistaOrLater()
{
    // The plain record on purpose: its size (276) is what every Windows
    // version since NT 4 accepts.
    OSVERSIONINFOW info;
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    if (!GetVersionExW(&info))
        return 0;
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 6 ? 1 : 0;
}
