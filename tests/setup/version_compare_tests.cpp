#include "version_compare.h"

#include <gtest/gtest.h>

struct VersionCase {
    const wchar_t* first;
    const wchar_t* second;
    int lower;
};

TEST(IsVersionLower, ComparesUpToNineBase16Parts)
{
    const VersionCase cases[] = {
        {L"2.0.3", L"2.0.4", 1}, {L"2.0.4", L"2.0.4", 0}, {L"2.0.5", L"2.0.4", 0},
        {L"1.9.9", L"2.0.4", 1}, {L"3.0.0", L"2.0.4", 0},
        {L"2.0", L"2.0.4", 1}, {L"2.0.4.0", L"2.0.4", 0}, {L"2.0.4.1", L"2.0.4", 0},
        {L"V2.0.3", L"2.0.4", 1}, {L"v2.0.3", L"2.0.4", 1}, {L"VV2.0.3", L"2.0.4", 1},
        {L"VV2.0.5", L"2.0.4", 1},   // reads 0.0.5
        {L"2.0.10", L"2.0.4", 0}, {L"2.0.9", L"2.0.10", 1},
        {L"2.0.4b", L"2.0.4", 0}, {L"2.0.3 beta", L"2.0.4", 1}, {L"2.0.4-1", L"2.0.4", 0},
        {L"2..0.3", L"2.0.4", 1}, {L".2.0.5.", L"2.0.4", 0}, {L"2.0.-1", L"2.0.4", 1},
        {L"2.0.0x3", L"2.0.4", 1}, {L"2.0.0x5", L"2.0.4", 0}, {L"2. .3", L"2.0.4", 1},
        {L"", L"2.0.4", 1}, {L"V", L"2.0.4", 1}, {L"", L"", 0},
        {nullptr, L"2.0.4", 0}, {L"2.0.3", nullptr, 0},
        {L"1.1.1.1.1.1.1.1.1.1", L"1.1.1.1.1.1.1.1.1.9", 0},
        {L"1.1.1.1.1.1.1.1.1", L"1.1.1.1.1.1.1.1.2", 1},
        // both beyond the signed range: clamped to the same largest value
        {L"FFFFFFFF", L"111111111", 0}, {L"111111111", L"FFFFFFFF", 0},
        {L"7FFFFFFE", L"FFFFFFFF", 1}, {L"-FFFFFFFFF", L"-80000000", 0},
        {L"-80000000", L"-7FFFFFFF", 1},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(IsVersionLower(c.first, c.second), c.lower)
            << (c.first ? c.first : L"(null)") << L" vs " << (c.second ? c.second : L"(null)");
    }
}

TEST(IsVersionLower, LeavesTheCallersTextsAlone)
{
    wchar_t first[] = L"v2.0.3";
    wchar_t second[] = L"2.0.4";
    EXPECT_EQ(IsVersionLower(first, second), 1);
    EXPECT_STREQ(first, L"v2.0.3");
    EXPECT_STREQ(second, L"2.0.4");
}
