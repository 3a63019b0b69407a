// Launcher's texts: its folder from the module path, the Run value's path
// and the debug line.
#include <gtest/gtest.h>

#include <string>

#include "launcher_paths.h"

TEST(LauncherFolder, CutFromTheModulePath)
{
    struct Case { const wchar_t* modulePath; const wchar_t* folder; };
    const Case cases[] = {
        {L"C:\\Apps\\Launcher.exe", L"C:\\Apps"},
        {L"C:\\Launcher.exe", L"C:"},                 // drive root: letter and colon
        {L"Launcher.exe", L"Launcher.exe"},           // no backslash: stays whole
        {L"\\\\server\\share\\Launcher.exe", L"\\\\server\\share"},
    };
    for (const Case& c : cases) {
        wchar_t folder[MAX_PATH] = {};
        wcsncpy(folder, c.modulePath, MAX_PATH - 1);
        CutToFolder(folder, static_cast<DWORD>(wcslen(c.modulePath)));
        EXPECT_EQ(std::wstring(c.folder), folder);
    }
}

TEST(LauncherFolder, FailedOrTruncatedModulePathLeavesNoFolder)
{
    // A failed call leaves whatever it left; a path that did not fit fills
    // the whole buffer, unterminated on XP. Neither may be read as a folder.
    for (DWORD copied : {0ul, static_cast<unsigned long>(MAX_PATH)}) {
        wchar_t folder[MAX_PATH];
        for (wchar_t& unit : folder)
            unit = L'\\';
        CutToFolder(folder, copied);
        EXPECT_EQ(std::wstring(), folder) << copied;
    }
}

TEST(LauncherRunValuePath, FormatsTheFolderWideAndCutsAt259)
{
    struct Case { std::wstring folder; std::wstring path; };
    const std::wstring longFolder(250, L'a');
    const Case cases[] = {
        {L"C:\\Apps", L"C:\\Apps\\Quellix.exe"},    // %s reads a wide string
        {L"C:", L"C:\\Quellix.exe"},
        {L"", L"\\Quellix.exe"},                    // failed module path
        {longFolder, (longFolder + L"\\Quellix.exe").substr(0, 259)},
    };
    for (const Case& c : cases) {
        wchar_t path[MAX_PATH];
        for (wchar_t& unit : path)
            unit = L'#';
        FormatRunValuePath(path, c.folder.c_str());
        EXPECT_EQ(c.path, path);
        EXPECT_EQ(L'\0', path[MAX_PATH - 1]);
    }
}

TEST(LauncherTraceLine, ShowCommandAsSignedDecimal)
{
    struct Case { int nCmdShow; const wchar_t* line; };
    const Case cases[] = {
        {10, L"<Quellix><Launcher> nCmdShow = 10\n"},
        {0, L"<Quellix><Launcher> nCmdShow = 0\n"},
        {-1, L"<Quellix><Launcher> nCmdShow = -1\n"},
    };
    for (const Case& c : cases) {
        wchar_t line[1024];
        FormatTraceLine(line, c.nCmdShow);
        EXPECT_EQ(std::wstring(c.line), line);
    }
}
