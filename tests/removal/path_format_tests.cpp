// The bounded path formatting that every removal path goes through.
#include "removal_path.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

TEST(FormatPath, FitsOnlyWithItsTerminatorAndNeverWritesPastTheBuffer)
{
    struct Case {
        size_t textLength;
        int fits;
    };
    // Capacity 8 in a larger array whose tail must stay untouched.
    for (Case c : {Case{0, 1}, Case{6, 1}, Case{7, 1}, Case{8, 0}, Case{20, 0}}) {
        wchar_t buffer[16];
        std::wmemset(buffer, L'#', 16);
        std::wstring text(c.textLength, L'x');
        int fits = FormatPath(buffer, 8, L"%s", text.c_str());
        EXPECT_EQ(fits, c.fits) << c.textLength;
        EXPECT_EQ(std::wstring(buffer), c.fits ? text : std::wstring()) << c.textLength;
        EXPECT_EQ(std::wstring(buffer + 8, 8), std::wstring(8, L'#')) << c.textLength;
    }
}

TEST(FormatPath, TakesWideStringsForPercentS)
{
    wchar_t buffer[64];
    ASSERT_EQ(FormatPath(buffer, 64, L"%s\\Korvel Utility\\%s.Lnk", L"C:\\Programs", L"Ambrevo"), 1);
    EXPECT_STREQ(buffer, L"C:\\Programs\\Korvel Utility\\Ambrevo.Lnk");
}
