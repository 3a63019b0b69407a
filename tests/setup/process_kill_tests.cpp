// KillProcessesByName: the whole-item match in-process, and the real thing
// with stand-in processes under chosen names, its traces captured.
#include "process_kill.h"
#include "setup_test_support.h"
#include "testbed.h"

#include <gtest/gtest.h>

#include <algorithm>

using setuptest::Child;

TEST(IsWholeItemOf, MatchesANameOnlyAsAWholeItemOfTheList)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* list;
        bool match;
    } cases[] = {
        {L"quellix.exe", L"quellix.exe", true},
        {L"x.exe", L"quellix.exe", false},
        {L"lix.exe", L"quellix.exe", false},
        {L"e.exe", L"quellix.exe", false},
        {L"quellix", L"quellix.exe", false},
        {L"myquellix.exe", L"quellix.exe", false},
        {L"quellix.exe", L"a.exe;quellix.exe", true},
        {L"quellix.exe", L"quellix.exe, b.exe", true},
        {L"quellix.exe", L"b.exe\tquellix.exe", true},
        {L"quellix.exe", L"c:\\dir\\quellix.exe", true},
        {L"quellix.exe", L"\"quellix.exe\"|y.exe", true},
        {L"quellix.exe", L"<quellix.exe>", true},
        {L"quellix.exe", L"myquellix.exe quellix.exe", true},   // a later occurrence
        {L"quellix.exe", L"quellix.exe2 quellix.exes", false},
        {L"quellix.exe", L"quellix.exe\x01", true},
        {L"quellix.exe", L"quellix.exe-old", false},
        {L"", L"quellix.exe", false},
        {L"", L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWholeItemOf(c.name, c.list), c.match) << c.name << L" in " << c.list;
}

namespace {

std::vector<std::string> Kill(const std::wstring& list)
{
    return setuptest::CaptureLines(setuptest::Probe(), L"setup_probe kill \"" + list + L"\"");
}

std::string PidLine(const std::string& name, DWORD id)
{
    return "<Quellix><Perelin> " + name + "  (PID: " + std::to_string(id) + ")\n";
}

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Stand-ins that sleep for a minute, each under its own file name.
Child Sleeper(const std::wstring& path)
{
    EXPECT_TRUE(setuptest::CopyStandIn(path));
    Child child(path, L"\"" + path + L"\" sleep 60000");
    EXPECT_TRUE(child.Started());
    return child;
}

}  // namespace

TEST(KillProcessesByName, EndsQuellixButNoProgramWhoseNameOnlyLiesInsideTheList)
{
    std::wstring root = testbed::FreshFolder(L"kill_names");
    Child quellix = Sleeper(root + L"\\a\\Quellix.exe");
    Child my = Sleeper(root + L"\\b\\myquellix.exe");
    Child x = Sleeper(root + L"\\c\\x.exe");
    Child lix = Sleeper(root + L"\\d\\lix.exe");

    std::vector<std::string> lines = Kill(L"Quellix.exe");

    EXPECT_TRUE(quellix.EndsWithin(5000));
    EXPECT_EQ(quellix.ExitCode(), 0u);
    EXPECT_FALSE(my.EndsWithin(0));
    EXPECT_FALSE(x.EndsWithin(0));
    EXPECT_FALSE(lix.EndsWithin(0));

    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "<Quellix><Perelin> Original input list: Quellix.exe\n");
    EXPECT_EQ(lines[1], "<Quellix><Perelin> Input list of process to be killed: quellix.exe\n");
    EXPECT_EQ(lines[lines.size() - 2], "<Quellix><Perelin> Found quellix.exe\n");
    EXPECT_EQ(lines.back(), "<Quellix><Perelin> Terminated quellix.exe\n");
    EXPECT_EQ(lines[lines.size() - 3], PidLine("Quellix.exe", quellix.Id()));
    // Every process looked at before it is traced by name and id, nothing else.
    for (size_t i = 2; i + 3 < lines.size(); ++i)
        EXPECT_NE(lines[i].find("  (PID: "), std::string::npos) << lines[i];
}

TEST(KillProcessesByName, FoldsTheCaseOfTheProcessName)
{
    std::wstring root = testbed::FreshFolder(L"kill_case");
    Child upper = Sleeper(root + L"\\QUELLIX.EXE");

    std::vector<std::string> lines = Kill(L"Quellix.exe");

    EXPECT_TRUE(upper.EndsWithin(5000));
    EXPECT_TRUE(Contains(lines, PidLine("QUELLIX.EXE", upper.Id())));
    EXPECT_EQ(lines.back(), "<Quellix><Perelin> Terminated quellix.exe\n");
}

TEST(KillProcessesByName, EndsOnlyTheFirstOfTwoMatchingProcesses)
{
    std::wstring root = testbed::FreshFolder(L"kill_two");
    Child first = Sleeper(root + L"\\a\\Quellix.exe");
    Child second = Sleeper(root + L"\\b\\Quellix.exe");

    std::vector<std::string> lines = Kill(L"Quellix.exe");

    bool firstEnded = first.EndsWithin(5000);
    bool secondEnded = second.EndsWithin(firstEnded ? 500 : 5000);
    ASSERT_NE(firstEnded, secondEnded) << "exactly one must end";
    const Child& ended = firstEnded ? first : second;
    const Child& running = firstEnded ? second : first;
    // The one ended is the one met first: the other was never looked at.
    EXPECT_TRUE(Contains(lines, PidLine("Quellix.exe", ended.Id())));
    EXPECT_FALSE(Contains(lines, PidLine("Quellix.exe", running.Id())));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "<Quellix><Perelin> Terminated quellix.exe\n"), 1);
}

TEST(KillProcessesByName, TracesTheListsAndEndsNothingWhenNoNameMatches)
{
    std::wstring root = testbed::FreshFolder(L"kill_none");
    Child other = Sleeper(root + L"\\x.exe");

    std::vector<std::string> lines = Kill(L"Quellix.exe");

    EXPECT_FALSE(other.EndsWithin(200));
    EXPECT_TRUE(Contains(lines, PidLine("x.exe", other.Id())));
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("Found"), std::string::npos) << line;
}
