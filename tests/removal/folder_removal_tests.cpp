// RemoveFolder on real trees in the test prefix.
#include "debug_capture.h"
#include "folder_removal.h"
#include "removal_fixtures.h"
#include "testbed.h"
#include "wine_unix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using removaltest::ListTree;
using removaltest::MakeTree;

namespace {

void SetAttributes(const std::wstring& path, DWORD add)
{
    SetFileAttributesW(path.c_str(), GetFileAttributesW(path.c_str()) | add);
}

// A folder path of exactly `length` characters below `base`, made of
// components of at most 200 characters.
std::wstring PathOfLength(const std::wstring& base, size_t length)
{
    std::wstring path = base;
    while (path.size() < length) {
        size_t left = length - path.size() - 1;
        // Never leave a remainder too short for one more component.
        size_t component = left > 200 ? (left - 200 < 2 ? 150 : 200) : left;
        path += L"\\" + std::wstring(component, L'p');
    }
    return path;
}

// A drive letter that nothing uses yet.
wchar_t FreeDriveLetter()
{
    DWORD used = GetLogicalDrives();
    for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter)
        if (!(used & (1u << (letter - L'A'))))
            return letter;
    return 0;
}

}  // namespace

TEST(RemoveFolder, DeletesWholeTreesWithReadOnlyAndDotEntries)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> entries;
    };
    std::wstring deepest;
    for (int level = 0; level < 100; ++level)
        deepest += L"d\\";
    const Case cases[] = {
        {"empty folder", {}},
        {"nested", {L"a.txt", L"sub\\b.txt", L"sub\\deeper\\c.txt", L"sub\\deeper\\empty\\",
                    L".dotfile", L".dotdir\\d.txt", L"ro\\e.txt", L"ro\\f.txt"}},
        {"100 levels deep", {deepest + L"leaf.txt", L"d\\d\\side.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring root = testbed::FreshFolder(L"tree");
        MakeTree(root, c.entries);
        SetAttributes(root + L"\\sub\\b.txt", FILE_ATTRIBUTE_READONLY);
        SetAttributes(root + L"\\ro\\e.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        SetAttributes(root + L"\\ro", FILE_ATTRIBUTE_READONLY);
        SetAttributes(root, FILE_ATTRIBUTE_READONLY);
        ASSERT_GE(ListTree(root).size(), c.entries.size());

        RemoveFolder(root.c_str());

        EXPECT_EQ(GetFileAttributesW(root.c_str()), INVALID_FILE_ATTRIBUTES);
        testbed::DeleteTree(root);
    }
}

// A file that stays in use: every other entry still goes, the read-only bit
// of every entry on its way is cleared with its other bits kept, and the
// folders above it stay.
TEST(RemoveFolder, GoesOnPastAnEntryInUseAndClearsOnlyTheReadOnlyBit)
{
    std::wstring root = testbed::FreshFolder(L"busy");
    MakeTree(root, {L"gone.txt", L"ro\\held.txt", L"ro\\gone.txt", L"ro\\sub\\gone.txt", L"z.txt"});
    const std::wstring held = root + L"\\ro\\held.txt";
    SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    const DWORD heldBefore = GetFileAttributesW(held.c_str());
    ASSERT_EQ(heldBefore & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    SetAttributes(root + L"\\ro", FILE_ATTRIBUTE_READONLY);
    SetAttributes(root, FILE_ATTRIBUTE_READONLY);
    // Wine keeps no read-only bit on folders; Windows does.
    const bool folderReadOnlyKept = GetFileAttributesW(root.c_str()) & FILE_ATTRIBUTE_READONLY;
    HANDLE inUse = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);

    RemoveFolder(root.c_str());

    EXPECT_EQ(ListTree(root), (std::vector<std::wstring>{L"ro\\", L"ro\\held.txt"}));
    EXPECT_EQ(GetFileAttributesW(held.c_str()), heldBefore & ~DWORD(FILE_ATTRIBUTE_READONLY));
    // What stays is open to the Administrators group only, not to every
    // user: Wine maps that DACL to the host's owner and group bits.
    if (wineunix::Available()) {
        for (const std::wstring& path : {held, root + L"\\ro", root})
            EXPECT_EQ(wineunix::HostMode(path), "770") << std::string(path.begin(), path.end());
    }
    if (folderReadOnlyKept) {
        EXPECT_EQ(GetFileAttributesW(root.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
        EXPECT_EQ(GetFileAttributesW((root + L"\\ro").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    }

    CloseHandle(inUse);
    RemoveFolder(root.c_str());
    EXPECT_EQ(GetFileAttributesW(root.c_str()), INVALID_FILE_ATTRIBUTES);
    testbed::DeleteTree(root);
}

// Paths beyond the 1023 characters of the path buffer are passed over,
// never cut (a cut path names another entry).
TEST(RemoveFolder, PassesOverPathsThatDoNotFitItsBuffer)
{
    std::wstring base = testbed::FreshFolder(L"long");
    // "%s\*.*" of 1023 characters fits (the folder is empty, as any entry
    // would not fit), of 1024 does not: that folder is not touched at all.
    std::wstring fits = PathOfLength(base + L"\\fits", 1019);
    std::wstring tooLong = PathOfLength(base + L"\\toolong", 1020);
    // Entry paths of 1023 and 1024 characters in a folder that is walked.
    std::wstring walked = PathOfLength(base + L"\\walked", 900);
    std::wstring entryFits(1023 - walked.size() - 1, L'f');
    std::wstring entryTooLong(1024 - walked.size() - 1, L't');
    MakeTree(fits, {});
    // A pattern cut to "...\*." would still find "x".
    MakeTree(tooLong, {L"x", L"x.txt"});
    MakeTree(walked, {entryFits, entryTooLong, L"short.txt"});
    ASSERT_TRUE(testbed::FileExists(walked + L"\\" + entryTooLong));

    RemoveFolder(fits.c_str());
    RemoveFolder(tooLong.c_str());
    RemoveFolder(walked.c_str());

    EXPECT_FALSE(testbed::FolderExists(fits));
    EXPECT_EQ(ListTree(tooLong), (std::vector<std::wstring>{L"x", L"x.txt"}));
    EXPECT_EQ(ListTree(walked), std::vector<std::wstring>{entryTooLong});
    testbed::DeleteTree(base);
}

// Wine shows a host symbolic link to a folder as DIRECTORY|REPARSE_POINT, as
// Windows shows a junction. Unlike Windows, Wine's RemoveDirectoryW on it acts
// on the target (it fails there, the target not being empty), so the test
// looks at the target's contents, not at the link.
TEST(RemoveFolder, NeverEntersALinkSoItsTargetKeepsItsContents)
{
    if (!wineunix::Available())
        GTEST_SKIP() << "needs Wine's host calls to make the link";
    std::wstring base = testbed::FreshFolder(L"linked");
    std::wstring outside = base + L"\\outside";
    MakeTree(outside, {L"keep.txt", L"sub\\keep.txt"});
    std::wstring tree = base + L"\\tree";
    MakeTree(tree, {L"a.txt", L"sub\\b.txt"});
    ASSERT_TRUE(wineunix::MakeSymlink(outside, tree + L"\\link"));
    ASSERT_TRUE(wineunix::MakeSymlink(outside, base + L"\\toplink"));
    ASSERT_EQ(GetFileAttributesW((tree + L"\\link").c_str()),
              DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));

    for (const std::wstring& handedIn : {tree, base + L"\\toplink"}) {
        RemoveFolder(handedIn.c_str());
        EXPECT_EQ(ListTree(outside), (std::vector<std::wstring>{L"keep.txt", L"sub\\", L"sub\\keep.txt"}));
    }
    EXPECT_FALSE(testbed::FileExists(tree + L"\\a.txt"));
    EXPECT_FALSE(testbed::FolderExists(tree + L"\\sub"));

    wineunix::RemoveSymlink(tree + L"\\link");
    wineunix::RemoveSymlink(base + L"\\toplink");
    testbed::DeleteTree(base);
}

// The length guard, through a probe whose debug output is captured. The short
// paths name a drive mapped to a scratch folder (and the probe's current
// folder is its root), so that a guard that let them through would empty
// only that folder, which the test would see.
TEST(RemoveFolder, RefusesPathsOfThreeCharactersOrFewerWithOneTraceLine)
{
    if (!wineunix::Available())
        GTEST_SKIP() << "needs Wine's host calls to map a drive";
    const wchar_t letter = FreeDriveLetter();
    ASSERT_NE(letter, 0);
    std::wstring scratch = testbed::FreshFolder(L"drive");
    ASSERT_TRUE(wineunix::MapDrive(letter, scratch));
    const std::wstring drive = std::wstring(1, letter) + L":";
    std::string driveA(1, static_cast<char>(letter));
    std::wstring probe = testbed::BuildFile("tests/removal/removal_probe.exe");
    CaptureOptions options;
    options.workingFolder = drive + L"\\";

    struct Case {
        std::wstring path;
        std::vector<std::string> lines;
        bool walked;   // the 4-character path
    };
    const Case cases[] = {
        {L"", {"<Quellix><Perelin> RemoveFolder, ignore \"\" folder\n"}, false},
        {drive, {"<Quellix><Perelin> RemoveFolder, ignore \"" + driveA + ":\" folder\n"}, false},
        {drive + L"\\", {"<Quellix><Perelin> RemoveFolder, ignore \"" + driveA + ":\\\" folder\n"}, false},
        {drive + L"\\a", {}, true},
        {drive + L"\\missing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "path \"" << std::string(c.path.begin(), c.path.end()) << "\"");
        MakeTree(scratch, {L"sentinel.txt", L"a\\x.txt", L"a\\sub\\y.txt"});
        ASSERT_TRUE(testbed::FileExists(drive + L"\\sentinel.txt"));
        // A backslash before the closing quote is doubled, or it escapes it.
        std::wstring quoted = c.path + (!c.path.empty() && c.path.back() == L'\\' ? L"\\" : L"");
        CapturedRun run = RunCapturingDebugOutput(probe, L"removal_probe remove \"" + quoted + L"\"", options);
        ASSERT_TRUE(run.started) << run.error;
        EXPECT_EQ(run.lines, c.lines);
        EXPECT_TRUE(testbed::FileExists(scratch + L"\\sentinel.txt"));
        EXPECT_EQ(testbed::FolderExists(scratch + L"\\a"), !c.walked);
    }

    wineunix::UnmapDrive(letter);
    testbed::DeleteTree(scratch);
}
