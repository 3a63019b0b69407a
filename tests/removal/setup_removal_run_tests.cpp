// The older-generation removal end to end: Setup.exe finds an installation of
// version 2.0.3 and removes it; its debug lines are captured.
#include "debug_capture.h"
#include "removal_fixtures.h"
#include "scheduler_tasks.h"
#include "testbed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using removaltest::kRunKey;
using removaltest::kUninstallKey;

namespace {

// Every captured debug line starts with this prefix; the expected lines below prepend it so that
// whole lines can be compared, trailing break included.
const std::string P = "<Quellix><Perelin> ";
// CleanUp deletes this entry's whole tree, and ExpectMachine requires it to be gone after every
// run, whatever the shortcut case.
const std::wstring kEntry = std::wstring(kUninstallKey) + L"\\InstallShield_{QTEST-7A1C-AMBREVO}";
const std::wstring kInstallFolder = L"C:\\qtest\\korvel\\Ambrevo";
const std::wstring kSetupFolder = L"C:\\qtest\\setup_removal";

// None writes no .lnk file and Garbage writes plain text under the .lnk name. The other two save
// real links; ToDriveRoot points at C:\tray.exe, whose folder is the bare drive.
enum class Shortcut { None, ToInstallFolder, Garbage, ToDriveRoot };

// Each flag is true when that item must still exist after Setup ran; one flag covers both older
// Run values.
struct Expected {
    bool taskStays;
    bool olderRunValuesStay;   // "Korvel Ambrevo" and "Ambrevo"
    bool trayRunValueStays;    // "QuellixTray"
    bool installFolderStays;
};

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

class SetupRemoval : public ::testing::Test {
protected:
    std::wstring shortcutFolder = removaltest::CommonProgramsFolder() + L"\\Korvel Utility";
    // Stored in lower case, while Setup traces the name it looks for as Ambrevo.Lnk; FoundLinkLine
    // expects the on-disk spelling.
    std::wstring shortcut = shortcutFolder + L"\\ambrevo.lnk";

    // CleanUp comes first so that leftovers of an aborted earlier run cannot change the result; a
    // failed copy ends the test before its body.
    void SetUp() override
    {
        CleanUp();
        testbed::FreshFolder(L"setup_removal");
        ASSERT_TRUE(CopyFileW(testbed::BuildFile("setup/Setup.exe").c_str(),
                              (kSetupFolder + L"\\Setup.exe").c_str(), FALSE));
    }
    void TearDown() override { CleanUp(); }

    void CleanUp()
    {
        testbed::SetWindowsVersion(L"Setup.exe", L"");
        // Nothing here is checked, since CleanUp runs before Install as well as after it and must
        // cope with items that are absent.
        scheduler::DeleteTask(L"Ambrevo");
        for (const wchar_t* name : {L"Korvel Ambrevo", L"Ambrevo", L"QuellixTray"})
            testbed::DeleteValue(HKEY_LOCAL_MACHINE, kRunKey, name);
        testbed::DeleteKeyTree(HKEY_LOCAL_MACHINE, kEntry);
        testbed::DeleteTree(shortcutFolder);
        testbed::DeleteTree(L"C:\\qtest\\korvel");
        testbed::DeleteTree(kSetupFolder);
    }

    void Install(Shortcut kind)
    {
        removaltest::MakeTree(kInstallFolder, {L"tray.exe", L"Quellix.exe", L"lang\\en.dll", L"lang\\de\\de.dll"});
        // A read-only file inside the folder: in the cases where the folder must go, Setup has to
        // remove this file too.
        SetFileAttributesW((kInstallFolder + L"\\lang\\en.dll").c_str(), FILE_ATTRIBUTE_READONLY);
        ASSERT_TRUE(scheduler::CreateTask(L"Ambrevo"));
        for (const wchar_t* name : {L"Korvel Ambrevo", L"Ambrevo", L"QuellixTray"})
            ASSERT_TRUE(testbed::WriteString(HKEY_LOCAL_MACHINE, kRunKey, name, kInstallFolder + L"\\tray.exe"));
        ASSERT_TRUE(testbed::WriteString(HKEY_LOCAL_MACHINE, kEntry, L"DisplayName", L"Korvel Ambrevo"));
        ASSERT_TRUE(testbed::WriteString(HKEY_LOCAL_MACHINE, kEntry, L"DisplayVersion", L"2.0.3"));
        // A key two levels below the entry, so only a deletion of the whole tree makes the entry's
        // KeyExists check false.
        ASSERT_TRUE(testbed::WriteString(HKEY_LOCAL_MACHINE, kEntry + L"\\Sub\\Deeper", L"x", L"1"));
        if (kind == Shortcut::None)
            return;
        testbed::MakeFolders(shortcutFolder);
        if (kind == Shortcut::Garbage) {
            ASSERT_TRUE(testbed::WriteTextFile(shortcut, "this is no shell link"));
        } else {
            ASSERT_TRUE(removaltest::SaveShortcut(
                shortcut, kind == Shortcut::ToDriveRoot ? L"C:\\tray.exe" : kInstallFolder + L"\\tray.exe"));
        }
        ASSERT_TRUE(testbed::FileExists(shortcut));
    }

    // EXPECT rather than ASSERT, so the captured lines are still returned and checked when the
    // start or the exit code is wrong.
    CapturedRun RunSetup(const wchar_t* windowsVersion)
    {
        testbed::SetWindowsVersion(L"Setup.exe", windowsVersion);
        CapturedRun run = RunCapturingDebugOutput(kSetupFolder + L"\\Setup.exe", L"Setup.exe");
        EXPECT_TRUE(run.started) << run.error;
        EXPECT_EQ(run.exitCode, 0u);
        return run;
    }

    void ExpectMachine(const Expected& e)
    {
        EXPECT_EQ(scheduler::TaskExists(L"Ambrevo"), e.taskStays);
        EXPECT_EQ(testbed::ValueExists(HKEY_LOCAL_MACHINE, kRunKey, L"Korvel Ambrevo"), e.olderRunValuesStay);
        EXPECT_EQ(testbed::ValueExists(HKEY_LOCAL_MACHINE, kRunKey, L"Ambrevo"), e.olderRunValuesStay);
        EXPECT_EQ(testbed::ValueExists(HKEY_LOCAL_MACHINE, kRunKey, L"QuellixTray"), e.trayRunValueStays);
        EXPECT_EQ(testbed::FolderExists(kInstallFolder), e.installFolderStays);
        // When the folder stays, a file two levels down must stay too, so a partly deleted folder
        // fails.
        if (e.installFolderStays) {
            EXPECT_TRUE(testbed::FileExists(kInstallFolder + L"\\lang\\de\\de.dll"));
        }
        // Whenever it was there, the shortcut goes; the entry goes always.
        EXPECT_FALSE(testbed::FileExists(shortcut));
        EXPECT_FALSE(testbed::KeyExists(HKEY_LOCAL_MACHINE, kEntry));
    }

    static bool Has(const CapturedRun& run, const std::string& line)
    {
        return std::find(run.lines.begin(), run.lines.end(), line) != run.lines.end();
    }
    // The path Setup builds before searching, in its own spelling.
    std::string ExpectedLinkLine() const
    {
        return P + "szLnk = " + Narrow(shortcutFolder) + "\\Ambrevo.Lnk\n";
    }
    // Expected only when a file was found, with the name as stored on disk.
    std::string FoundLinkLine() const
    {
        return P + "szLnk after FindFirstFile = " + Narrow(shortcut) + "\n";
    }
};

}  // namespace

// The name as stored on disk (lower case) is traced and used for deletion.
TEST_F(SetupRemoval, RemovesEverythingTheShortcutLeadsToByWindowsVersion)
{
    struct Case {
        const wchar_t* version;
        Expected expected;
    };
    // Both versions remove the folder and the tray Run value; they differ only in the task and the
    // two older Run values.
    const Case cases[] = {
        // 6.x: the logon task goes; the older Run values are not touched.
        {L"win7", {false, true, false, false}},
        // 5.1: no task request; the three Run values go.
        {L"winxp", {true, false, false, false}},
    };
    // CleanUp then SetUp give the next case a fresh copy of Setup.exe; TearDown removes what the
    // last SetUp left.
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.version));
        Install(Shortcut::ToInstallFolder);
        CapturedRun run = RunSetup(c.version);
        EXPECT_TRUE(Has(run, ExpectedLinkLine()));
        EXPECT_TRUE(Has(run, FoundLinkLine()));
        ExpectMachine(c.expected);
        CleanUp();
        SetUp();
    }
}

TEST_F(SetupRemoval, WithoutAReadableShortcutDeletesOnlyWhatItFound)
{
    struct Case {
        const char* name;
        Shortcut shortcut;
        bool found;
    };
    // With no file FindFirstFile finds nothing; a garbage file is found but yields no target. In
    // both, only the shortcut and the entry go.
    for (Case c : {Case{"no shortcut", Shortcut::None, false}, Case{"garbage .lnk", Shortcut::Garbage, true}}) {
        SCOPED_TRACE(c.name);
        Install(c.shortcut);
        CapturedRun run = RunSetup(L"win7");
        EXPECT_TRUE(Has(run, ExpectedLinkLine()));
        EXPECT_EQ(Has(run, FoundLinkLine()), c.found);
        ExpectMachine({true, true, true, true});
        CleanUp();
        SetUp();
    }
}

// A target in a drive's root gives the folder "C:", which is refused; the
// start-up entries still go.
TEST_F(SetupRemoval, TargetInADriveRootRemovesStartupEntriesButNoFolder)
{
    Install(Shortcut::ToDriveRoot);
    CapturedRun run = RunSetup(L"win7");
    EXPECT_TRUE(Has(run, FoundLinkLine()));
    EXPECT_TRUE(Has(run, P + "RemoveFolder, ignore \"C:\" folder\n"));
    // The task and the tray value go and the older Run values stay, as on win7, but the folder
    // stays because its path is the drive.
    ExpectMachine({false, true, false, true});
    // The drive's windows folder still existing shows that C: itself was not walked.
    EXPECT_TRUE(testbed::FolderExists(L"C:\\windows"));
}
