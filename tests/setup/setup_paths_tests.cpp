// The package path beside Setup and the bounded working folder.
#include "setup_paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

TEST(SetupPaths, PackageLiesInDataBesideTheProgram)
{
    struct Case {
        const wchar_t* modulePath;
        const wchar_t* package;
    } cases[] = {
        {L"C:\\Setup\\Setup.exe", L"C:\\Setup\\data\\409.msi"},
        {L"C:\\dir with blank\\Setup.exe", L"C:\\dir with blank\\data\\409.msi"},
        {L"C:\\Setup.exe", L"C:\\data\\409.msi"},          // root of a drive
        {L"Setup.exe", L"\\data\\409.msi"},                 // no backslash at all
    };
    for (const Case& c : cases)
        EXPECT_STREQ(PackagePathFor(c.modulePath), c.package) << c.modulePath;
    EXPECT_STREQ(PackagePathFor(OwnModulePath()).Left(3), L"Z:\\");
}

TEST(SetupPaths, WorkingFolderIsSystem32OnlyWhenItFits)
{
    wchar_t windows[260] = {};
    ASSERT_GT(GetWindowsDirectoryW(windows, 260), 0u);
    const std::wstring expected = std::wstring(windows) + L"\\system32";

    wchar_t folder[260];
    ASSERT_TRUE(MakeSystemFolder(folder, 260));
    EXPECT_EQ(std::wstring(folder), expected);

    // Too small by one, and too small for the Windows folder itself: refused,
    // and nothing is written past the room given.
    for (size_t capacity : {expected.size(), wcslen(windows)}) {
        wchar_t guarded[300];
        for (wchar_t& c : guarded)
            c = L'#';
        EXPECT_FALSE(MakeSystemFolder(guarded, capacity)) << capacity;
        for (size_t i = capacity; i < 300; ++i)
            ASSERT_EQ(guarded[i], L'#') << capacity << " " << i;
    }
    wchar_t exact[300];
    EXPECT_TRUE(MakeSystemFolder(exact, expected.size() + 1));
    EXPECT_EQ(std::wstring(exact), expected);
}
