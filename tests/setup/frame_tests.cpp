// The application frame's parts that Setup relies on.
#include "cstring.h"
#include "winapp.h"

#include <gtest/gtest.h>

TEST(Frame, CommandLineArgumentsFollowTheProgramName)
{
    struct Case {
        const wchar_t* commandLine;
        const wchar_t* arguments;
    } cases[] = {
        {L"C:\\Setup\\Setup.exe /qn", L"/qn"},
        {L"\"C:\\dir with blank\\Setup.exe\"  \"arg one\" tail  ", L"\"arg one\" tail  "},
        {L"Setup.exe", L""},
        {L"\"C:\\dir with blank\\Setup.exe\"", L""},
        {L"Setup.exe \t\x01 x", L"x"},
        {L"a\"b c\"d e", L"e"},          // quotes toggle inside the name
        {L"\"unclosed name with blank", L""},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(CommandLineArguments(c.commandLine), c.arguments) << c.commandLine;
    EXPECT_STREQ(CommandLineArguments(nullptr), L"");
}

TEST(Frame, ReleaseBufferReadsNoFurtherThanTheBufferHandedOut)
{
    CString text;
    wchar_t* buffer = text.GetBuffer(4);
    for (int i = 0; i < 4; ++i)
        buffer[i] = L'x';   // no NUL written, as a cut API result may leave it
    text.ReleaseBuffer();
    EXPECT_STREQ(text, L"xxxx");

    CString path;
    wcscpy(path.GetBuffer(1024), L"C:\\a\\b.exe");
    path.ReleaseBuffer();
    EXPECT_EQ(path.GetLength(), 10);
    EXPECT_STREQ(path.Left(path.ReverseFind(L'\\')), L"C:\\a");
    EXPECT_EQ(CString(L"none").ReverseFind(L'\\'), -1);
}

TEST(Frame, FormatGrowsToTheWholeTextAndMayReadItsOwnText)
{
    std::wstring longText(5000, L'p');
    CString text;
    text.Format(L"%s\\%s", longText.c_str(), L"end");
    EXPECT_EQ(std::wstring(text), longText + L"\\end");

    // The argument is the string's own text: it must still be there while
    // the new one is formatted.
    CString own(L"abc");
    own.Format(L"%s\\x", own.GetString());
    EXPECT_STREQ(own, L"abc\\x");
    text.Format(L"%s|%s", text.GetString() + 5000, text.GetString() + 5001);
    EXPECT_STREQ(text, L"\\end|end");

    // A text beyond the frame's limit (2^24 characters) cannot be formatted:
    // the string is left empty, not with its old text.
    std::wstring tooLong((1u << 24) + 1, L'q');
    own.Format(L"%s", tooLong.c_str());
    EXPECT_TRUE(own.IsEmpty());
}

TEST(Frame, StringsAreIndependentValuesAlsoWhenAssignedFromThemselves)
{
    CString original(L"C:\\Korvel\\Ambrevo");
    CString copy(original);
    CString assigned;
    assigned = copy;
    copy = copy.GetString() + 3;          // a text inside its own buffer
    assigned = assigned;
    EXPECT_STREQ(copy, L"Korvel\\Ambrevo");
    EXPECT_STREQ(assigned, L"C:\\Korvel\\Ambrevo");
    EXPECT_STREQ(original, L"C:\\Korvel\\Ambrevo");
    original.Empty();
    EXPECT_TRUE(original.IsEmpty());
    EXPECT_STREQ(original, L"");
    EXPECT_STREQ(CString(nullptr), L"");
}

// Allocation failures answer like the frame's other failures, without
// throwing. 2^31 characters are refused by the size arithmetic; 2^30 pass it,
// but malloc cannot give 2 GiB to a 32-bit process.
TEST(Frame, ABufferThatCannotBeHadIsNullAndLeavesTheText)
{
    for (int size : {0x7FFFFFFF, 0x3FFFFFFF}) {
        SCOPED_TRACE(size);
        CString text(L"kept");
        EXPECT_EQ(text.GetBuffer(size), nullptr);
        text.ReleaseBuffer();
        EXPECT_STREQ(text, L"kept");
    }
}

namespace {

struct HelpCounter : CWinApp {
    int helps = 0;
    void CountHelp() { ++helps; }
    const MessageMap* GetMessageMap() const override { return &map; }
    static const MessageMapEntry entries[];
    static const MessageMap map;
};
const MessageMapEntry HelpCounter::entries[] = {
    {0xE146, static_cast<CommandHandler>(&HelpCounter::CountHelp)}, {0, nullptr}};
const MessageMap HelpCounter::map = {&CWinApp::messageMap, HelpCounter::entries};

}  // namespace

TEST(Frame, CommandsFollowTheMessageMapAndItsBases)
{
    HelpCounter app;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_TRUE(app.OnCmdMsg(0xE146));
    EXPECT_EQ(app.helps, 1);
    EXPECT_FALSE(app.OnCmdMsg(0xE147));
}

TEST(Frame, RunEndsAtOnceWithoutAMainWindowAndReturnsZero)
{
    CWinApp app;
    EXPECT_EQ(app.Run(), 0);
}
