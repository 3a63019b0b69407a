// Launcher.exe run end to end under Wine, as each Windows version: its debug
// line, the tasks in Wine's scheduler, the machine's Run value.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_capture.h"
#include "scheduler_tasks.h"
#include "testbed.h"

namespace {

const wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValue[] = L"QuellixTray";
const wchar_t kTask[] = L"Korvel Ambrevo";
const wchar_t kOldTask[] = L"Quellix";

// A copy of Launcher.exe in a known folder, so that the Run value's data is
// known; its Windows version set through Wine's per-program defaults.
class LauncherRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testbed::FreshFolder(L"launcher");
        program_ = folder_ + L"\\Launcher.exe";
        ASSERT_TRUE(CopyFileW(testbed::BuildFile("launcher/Launcher.exe").c_str(),
                              program_.c_str(), FALSE));
    }
    void TearDown() override
    {
        testbed::SetWindowsVersion(L"Launcher.exe", L"");
        testbed::DeleteValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue);
        scheduler::DeleteTask(kTask);
        scheduler::DeleteTask(kOldTask);
        testbed::DeleteTree(folder_);
    }
    // Runs Launcher as `version` with `tail` behind its quoted program name.
    CapturedRun Run(const wchar_t* version, const std::wstring& tail, int showWindow = -1)
    {
        testbed::SetWindowsVersion(L"Launcher.exe", version);
        CaptureOptions options;
        options.showWindow = showWindow;
        return RunCapturingDebugOutput(program_, L"\"" + program_ + L"\"" + tail, options);
    }
    std::wstring folder_, program_;
};

const std::vector<std::string> kDefaultLine = {"<Quellix><Launcher> nCmdShow = 10\n"};

void WriteSentinelRunValue()
{
    ASSERT_TRUE(testbed::WriteString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, L"sentinel"));
}

}  // namespace

TEST_F(LauncherRun, TracesItsShowCommandOnce)
{
    struct Case { int showWindow; const char* line; };
    const Case cases[] = {
        {-1, "<Quellix><Launcher> nCmdShow = 10\n"},   // no STARTF_USESHOWWINDOW
        {3, "<Quellix><Launcher> nCmdShow = 3\n"},
        {0, "<Quellix><Launcher> nCmdShow = 0\n"},
    };
    for (const Case& c : cases) {
        CapturedRun run = Run(L"winxp", L"", c.showWindow);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(0u, run.exitCode);
        EXPECT_EQ(std::vector<std::string>{c.line}, run.lines);
    }
}

TEST_F(LauncherRun, VistaAndLaterWithoutArgumentDeletesBothTasks)
{
    for (const wchar_t* version : {L"win7", L"win10"}) {
        SCOPED_TRACE(testing::Message() << (version[3] == L'7' ? "win7" : "win10"));
        ASSERT_TRUE(scheduler::CreateTask(kTask));
        ASSERT_TRUE(scheduler::CreateTask(kOldTask));
        WriteSentinelRunValue();

        CapturedRun run = Run(version, L"");

        EXPECT_EQ(0u, run.exitCode);
        EXPECT_EQ(kDefaultLine, run.lines);
        EXPECT_FALSE(scheduler::TaskExists(kTask));
        EXPECT_FALSE(scheduler::TaskExists(kOldTask));
        std::wstring data;
        EXPECT_TRUE(testbed::ReadString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, &data));
        EXPECT_EQ(L"sentinel", data);   // this road leaves the Run key alone
    }
}

// On Wine the registration stops at the logon trigger (E_NOTIMPL), after the
// earlier task was deleted; the "Quellix" task goes all the same, and the
// component's messages reach no output.
TEST_F(LauncherRun, VistaWithProgramPathReplacesTheTaskAndDeletesTheOldOne)
{
    ASSERT_TRUE(scheduler::CreateTask(kTask));
    ASSERT_TRUE(scheduler::CreateTask(kOldTask));

    CapturedRun run = Run(L"win7", L" \"C:\\Program Files\\Quellix\\Quellix.exe\"");

    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ(kDefaultLine, run.lines);
    EXPECT_FALSE(scheduler::TaskExists(kTask));
    EXPECT_FALSE(scheduler::TaskExists(kOldTask));
}

TEST_F(LauncherRun, WindowsXpWritesOrDeletesTheRunValueByLength)
{
    ASSERT_TRUE(scheduler::CreateTask(kOldTask));
    struct Case { const char* label; std::wstring tail; bool written; };
    const Case cases[] = {
        {"17 units", L" " + std::wstring(17, L'x'), true},
        {"16 units", L" " + std::wstring(16, L'x'), false},
        // Quotes and trailing blanks count: 14 + 3 and 14 + 2 units.
        {"quoted, 17 with blanks", L" \"C:\\a b\\q.exe\"   ", true},
        {"quoted, 16 with blanks", L" \"C:\\a b\\q.exe\"  ", false},
        {"empty", L"", false},
        {"only blanks and tabs", L"  \t ", false},
    };
    const std::wstring expected = folder_ + L"\\Quellix.exe";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteSentinelRunValue();

        CapturedRun run = Run(L"winxp", c.tail);

        EXPECT_EQ(0u, run.exitCode);
        EXPECT_EQ(kDefaultLine, run.lines);
        if (!c.written) {
            EXPECT_FALSE(testbed::ValueExists(HKEY_LOCAL_MACHINE, kRunKey, kRunValue));
            continue;
        }
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_QUERY_VALUE, &key));
        wchar_t data[MAX_PATH + 1] = {};
        DWORD type = 0, size = sizeof data;
        LONG rc = RegQueryValueExW(key, kRunValue, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        ASSERT_EQ(ERROR_SUCCESS, rc);
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
        EXPECT_EQ(expected, data);
        EXPECT_EQ(2 * (expected.size() + 1), size);
    }
    EXPECT_TRUE(scheduler::TaskExists(kOldTask));   // no task is touched on this road
}

// Wine grants every key to everyone, so an unopenable Run key is made by
// removing it: Launcher must then neither create it nor fail.
TEST_F(LauncherRun, WindowsXpWithoutRunKeyChangesNothing)
{
    struct SavedValue { std::wstring name; DWORD type; std::vector<BYTE> data; };
    std::vector<SavedValue> saved;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            wchar_t name[16384];
            DWORD nameLength = 16384, type = 0, size = 0;
            if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
                break;
            SavedValue value{name, type, std::vector<BYTE>(size)};
            nameLength = 16384;
            RegEnumValueW(key, i, name, &nameLength, nullptr, &type, value.data.data(), &size);
            saved.push_back(value);
        }
        RegCloseKey(key);
    }
    testbed::DeleteKeyTree(HKEY_LOCAL_MACHINE, kRunKey);
    ASSERT_FALSE(testbed::KeyExists(HKEY_LOCAL_MACHINE, kRunKey));

    CapturedRun run = Run(L"winxp", L" " + std::wstring(17, L'x'));

    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ(kDefaultLine, run.lines);
    EXPECT_FALSE(testbed::KeyExists(HKEY_LOCAL_MACHINE, kRunKey));
    HKEY restored;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, nullptr, 0,
                                             KEY_SET_VALUE, nullptr, &restored, nullptr));
    for (const SavedValue& value : saved)
        RegSetValueExW(restored, value.name.c_str(), 0, value.type, value.data.data(),
                       static_cast<DWORD>(value.data.size()));
    RegCloseKey(restored);
}
