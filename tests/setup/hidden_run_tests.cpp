// RunHiddenAndWait with real children: quick, slow, too slow, missing.
#include "hidden_run.h"
#include "setup_test_support.h"
#include "testbed.h"

#include <gtest/gtest.h>


namespace {

// A hidden window of the calling thread that counts the messages it gets.
class MessageCounter {
public:
    MessageCounter()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QtestMessageCounter";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        count_ = 0;
    }
    ~MessageCounter() { DestroyWindow(window_); }
    bool Post() { return PostMessageW(window_, WM_APP + 7, 0, 0) != 0; }
    static int count_;

private:
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
    {
        if (m == WM_APP + 7)
            ++count_;
        return DefWindowProcW(w, m, wp, lp);
    }
    HWND window_ = nullptr;
};
int MessageCounter::count_ = 0;

struct Timed {
    int result;
    DWORD ms;
};

Timed TimedRun(const std::wstring& folder, const std::wstring& program, const std::wstring& parameters)
{
    DWORD start = GetTickCount();
    int result = RunHiddenAndWait(folder.c_str(), program.c_str(), parameters.c_str());
    return {result, GetTickCount() - start};
}

}  // namespace

// Wine needs more than the first 100 ms wait to start and end a program, so
// whether it ended within that first wait cannot be shown here.
TEST(RunHiddenAndWait, AQuickProgramGivesOneAtOnceAndRanInItsFolderWithItsParameters)
{
    std::wstring folder = testbed::FreshFolder(L"hidden_quick");
    std::wstring record = folder + L"\\record.txt";

    Timed run = TimedRun(folder, setuptest::StandIn(), L"sleep 0 \"" + record + L"\"");

    EXPECT_EQ(run.result, 1);
    EXPECT_LT(run.ms, 30000u);   // far below the one-minute bound
    std::string recorded = testbed::ReadTextFile(record);
    std::string expectedFolder = setuptest::Narrow(folder) + "\n";
    ASSERT_GE(recorded.size(), expectedFolder.size() * 2);
    // The stand-in writes UTF-16: compare its folder line character by character.
    std::string folderLine;
    for (size_t i = 0; i + 1 < recorded.size() && recorded[i] != '\n'; i += 2)
        folderLine.push_back(recorded[i]);
    EXPECT_EQ(folderLine + "\n", expectedFolder);
}

TEST(RunHiddenAndWait, AProgramEndingAfterSecondsGivesOneWhileMessagesAreDispatched)
{
    MessageCounter counter;
    ASSERT_TRUE(counter.Post());

    Timed run = TimedRun(L"C:\\", setuptest::StandIn(), L"sleep 3000");

    EXPECT_EQ(run.result, 1);
    EXPECT_GE(run.ms, 2900u);
    EXPECT_LT(run.ms, 30000u);
    EXPECT_EQ(MessageCounter::count_, 1);
}

// The shell tells of a missing program in a message box (the launch asks
// for no silence); a helper thread answers it, as a user would.
TEST(RunHiddenAndWait, AProgramThatCannotBeFoundGivesOneWithoutWaiting)
{
    static volatile bool boxSeen;
    static volatile bool runEnded;
    boxSeen = false;
    runEnded = false;
    HANDLE answerer = CreateThread(nullptr, 0, [](void*) -> DWORD {
        // Until the box is answered or the call has come back, however slow
        // the machine: giving up early would leave the call blocked.
        while (!boxSeen && !runEnded) {
            Sleep(50);
            EnumWindows([](HWND w, LPARAM) -> BOOL {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                wchar_t cls[32] = {};
                GetClassNameW(w, cls, 32);
                if (pid == GetCurrentProcessId() && lstrcmpW(cls, L"#32770") == 0) {
                    boxSeen = true;
                    PostMessageW(w, WM_COMMAND, IDOK, 0);
                    return FALSE;
                }
                return TRUE;
            }, 0);
        }
        return 0;
    }, nullptr, 0, nullptr);

    Timed run = TimedRun(L"C:\\", L"C:\\qtest\\no such folder\\missing.exe", L"");
    runEnded = true;

    WaitForSingleObject(answerer, INFINITE);
    CloseHandle(answerer);
    EXPECT_EQ(run.result, 1);
    EXPECT_LT(run.ms, 30000u) << "far below the one-minute bound: no waits after a failed start";
}

// About a minute: the bound itself.
TEST(RunHiddenAndWait, AProgramOutlivingTheBoundIsTerminatedAndGivesZero_Slow)
{
    std::wstring program = testbed::FreshFolder(L"hidden_slow") + L"\\outliver.exe";
    ASSERT_TRUE(setuptest::CopyStandIn(program));
    MessageCounter counter;
    ASSERT_TRUE(counter.Post());

    Timed run = TimedRun(L"C:\\", program, L"sleep 300000");

    EXPECT_EQ(run.result, 0);
    EXPECT_GE(run.ms, 60000u);
    EXPECT_LT(run.ms, 150000u);
    EXPECT_EQ(MessageCounter::count_, 1);
    EXPECT_TRUE(setuptest::WaitUntil([] { return !setuptest::ProcessNamedRuns(L"outliver.exe"); }, 5000));
}
