// DebugTrace as a debugger receives it, through the probe program.
#include "setup_test_support.h"

#include <gtest/gtest.h>

using setuptest::CaptureLines;
using setuptest::Probe;

namespace {

const std::string prefix = "<Quellix><Perelin> ";

// The format's \n reaches the probe as a backslash and an n; the expected lines show that it comes
// out as a real line break.
std::vector<std::string> Trace(const std::wstring& format, const std::wstring& text)
{
    return CaptureLines(Probe(), L"setup_probe trace \"" + format + L"\" \"" + text + L"\"");
}

}  // namespace

// Each case must give exactly one debugger line: the prefix, then the formatted text unchanged,
// with a break only where the format has one.
TEST(DebugTrace, SendsOneLineBehindThePrefixWithTheFormatsOwnBreak)
{
    struct Case {
        const wchar_t* format;
        const wchar_t* text;
        std::string line;
    } cases[] = {
        {L"Install new version\\n", L"", prefix + "Install new version\n"},
        {L"Remove MSI-based package", L"", prefix + "Remove MSI-based package"},
        {L"", L"", prefix},
        // %s takes a wide string
        {L"Try to launch %s\\n", L"C:\\Setup\\data\\409.msi", prefix + "Try to launch C:\\Setup\\data\\409.msi\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Trace(c.format, c.text), std::vector<std::string>{c.line}) << setuptest::Narrow(c.format);
}

TEST(DebugTrace, CutsALongLineAfterIts255thCharacter)
{
    // The prefix takes 19 of the 255 characters, leaving room for 236 characters of text.
    const size_t room = 255 - prefix.size();
    struct Case {
        size_t textLength;
        std::string line;
    } cases[] = {
        {300, prefix + std::string(room, 'a')},
        {room, prefix + std::string(room, 'a') },          // exactly 255: whole
        {room + 1, prefix + std::string(room, 'a')},       // 256: loses the last
    };
    // Each length gives one line; texts of 300 and of 237 characters are both cut to 236.
    for (const Case& c : cases) {
        std::vector<std::string> lines = Trace(L"%s", std::wstring(c.textLength, L'a'));
        ASSERT_EQ(lines.size(), 1u) << c.textLength;
        EXPECT_EQ(lines[0], c.line) << c.textLength;
    }
    // A cut falls before the format's own line break, which is then lost.
    std::vector<std::string> lines = Trace(L"%s\\n", std::wstring(room, L'b'));
    EXPECT_EQ(lines, std::vector<std::string>{prefix + std::string(room, 'b')});
}
