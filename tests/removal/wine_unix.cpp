/*
 * Reaches the Linux host from a test running under Wine through two exports looked up at run time:
 * one turns a Windows path into a host path, the other spawns a host program and waits for it.
 * HostPath underlies the other functions, and Run hands the host a null-terminated argv. The
 * symlink, mode and drive-mapping helpers each convert paths and then run one host command. They
 * return false or an empty string when an export is missing or a conversion or command fails.
 */
#include "wine_unix.h"

#include <windows.h>

namespace wineunix {

namespace {

typedef int(__cdecl* SpawnFunction)(char* const argv[], int wait);
typedef char*(__cdecl* UnixNameFunction)(const wchar_t* dosPath);

// Looked up on every call; null wherever ntdll lacks the export, which is what Available reports.
SpawnFunction Spawn()
{
    return reinterpret_cast<SpawnFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
}

UnixNameFunction UnixName()
{
    return reinterpret_cast<UnixNameFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

std::string DosDevicesLink(wchar_t letter)
{
    std::string cDrive = HostPath(L"C:\\");   // <prefix>/dosdevices/c:/
    while (!cDrive.empty() && cDrive.back() == '/')
        cDrive.pop_back();
    std::string folder = cDrive.substr(0, cDrive.find_last_of('/'));
    return folder + "/" + static_cast<char>(towlower(letter)) + ":";
}

}  // namespace

bool Available()
{
    return Spawn() && UnixName();
}

std::string HostPath(const std::wstring& windowsPath)
{
    UnixNameFunction unixName = UnixName();
    if (!unixName)
        return std::string();
    char* name = unixName(windowsPath.c_str());
    if (!name)
        return std::string();
    std::string result(name);
    // The returned buffer is copied first and then given back with HeapFree on the process heap.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

bool Run(const std::vector<std::string>& argv)
{
    SpawnFunction spawn = Spawn();
    if (!spawn || argv.empty())
        return false;
    // The spawn function takes non-const char pointers, so it gets pointers into copies rather
    // than into the caller's strings.
    std::vector<std::string> copies(argv);
    std::vector<char*> pointers;
    for (auto& text : copies)
        pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return spawn(pointers.data(), 1) == 0;
}

bool MakeSymlink(const std::wstring& target, const std::wstring& link)
{
    std::string hostTarget = HostPath(target);
    std::string hostLink = HostPath(link);
    return !hostTarget.empty() && !hostLink.empty()
        && Run({"/bin/ln", "-s", hostTarget, hostLink});
}

bool RemoveSymlink(const std::wstring& link)
{
    std::string hostLink = HostPath(link);
    return !hostLink.empty() && Run({"/bin/rm", "-f", hostLink});
}

std::string HostMode(const std::wstring& path)
{
    const std::wstring output = L"C:\\qtest\\host_mode.txt";
    std::string hostPath = HostPath(path);
    std::string hostOutput = HostPath(output);
    if (hostPath.empty() || hostOutput.empty()
        || !Run({"/bin/sh", "-c", "stat -c %a \"$1\" > \"$2\"", "sh", hostPath, hostOutput}))
        return std::string();
    std::string mode;
    HANDLE file = CreateFileW(output.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        char buffer[16] = {};
        DWORD got = 0;
        ReadFile(file, buffer, sizeof buffer - 1, &got, nullptr);
        CloseHandle(file);
        mode.assign(buffer, got);
        while (!mode.empty() && (mode.back() == '\n' || mode.back() == '\r'))
            mode.pop_back();
    }
    DeleteFileW(output.c_str());
    return mode;
}

bool MapDrive(wchar_t letter, const std::wstring& target)
{
    std::string hostTarget = HostPath(target);
    // -f and -n replace an existing link for the letter instead of creating a new one inside the
    // folder it points to.
    return !hostTarget.empty() && Run({"/bin/ln", "-sfn", hostTarget, DosDevicesLink(letter)});
}

bool UnmapDrive(wchar_t letter)
{
    return Run({"/bin/rm", "-f", DosDevicesLink(letter)});
}

}  // namespace wineunix
