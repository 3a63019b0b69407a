// FindInstalledVersion against real uninstall entries of the test prefix.
#include "installed_version.h"
#include "testbed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::wstring uninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Uninstall entries named qtest_<name>; removed before and after each test.
class InstalledVersion : public ::testing::Test {
protected:
    void SetUp() override { RemoveEntries(); }
    void TearDown() override { RemoveEntries(); }

    static void RemoveEntries()
    {
        for (const wchar_t* name : {L"qtest_a", L"qtest_b", L"QTEST_C"})
            testbed::DeleteKeyTree(HKEY_LOCAL_MACHINE, uninstallKey + L"\\" + name);
    }
    static std::wstring Entry(const std::wstring& name) { return uninstallKey + L"\\" + name; }

    // An entry with a display name, and a version unless `version` is null.
    static void AddEntry(const std::wstring& name, const std::wstring& displayName, const wchar_t* version)
    {
        ASSERT_TRUE(testbed::WriteString(HKEY_LOCAL_MACHINE, Entry(name), L"DisplayName", displayName));
        if (version) {
            ASSERT_TRUE(testbed::WriteString(HKEY_LOCAL_MACHINE, Entry(name), L"DisplayVersion", version));
        }
    }
    static void AddRaw(const std::wstring& name, const wchar_t* value, DWORD type, const std::wstring& data, size_t bytes)
    {
        ASSERT_TRUE(testbed::WriteBytes(HKEY_LOCAL_MACHINE, Entry(name), value, type, data.data(), (DWORD)bytes));
    }

    int Find()
    {
        version = L"stale";
        keyPath = L"untouched";
        return FindInstalledVersion(version, keyPath);
    }

    CString version, keyPath;
};

}  // namespace

TEST_F(InstalledVersion, TakesTheFirstEntryNamedKorvelAmbrevoInAnyCase)
{
    AddEntry(L"qtest_a", L"Korvel Ambrevo ", L"9.9.9");        // trailing blank: another name
    AddEntry(L"qtest_b", L"KORVEL AMBREVO", L"2.0.3");
    AddEntry(L"QTEST_C", L"korvel ambrevo", L"3.0.0");
    EXPECT_EQ(Find(), 1);
    EXPECT_STREQ(version, L"2.0.3");
    EXPECT_EQ(std::wstring(keyPath), Entry(L"qtest_b"));
}

TEST_F(InstalledVersion, StopsAtTheFirstMatchEvenWithoutAVersion)
{
    AddEntry(L"qtest_a", L"Korvel Ambrevo", nullptr);
    AddEntry(L"qtest_b", L"Korvel Ambrevo", L"2.0.3");
    EXPECT_EQ(Find(), 0);
    EXPECT_STREQ(version, L"");
    EXPECT_EQ(std::wstring(keyPath), Entry(L"qtest_a"));
}

TEST_F(InstalledVersion, PassesOverDisplayNamesOfTheWrongTypeOrSize)
{
    const std::wstring name = L"Korvel Ambrevo";
    // The text up to its NUL, then filler and a closing NUL: `characters`
    // in all. (Wine refuses a REG_SZ that fills the buffer without a closing
    // NUL by itself, so only properly closed data can show the bound.)
    auto padded = [&](size_t characters) {
        std::wstring data = name + L'\0';
        data.resize(characters - 1, L'z');
        data.push_back(L'\0');
        return data;
    };
    struct Case {
        DWORD type;
        std::wstring data;
        size_t bytes;
        int found;
    } cases[] = {
        {REG_EXPAND_SZ, name + L'\0', (name.size() + 1) * 2, 0},
        {REG_SZ, name, name.size() * 2, 1},          // stored without NUL
        {REG_SZ, padded(100), 200, 1},               // fills the 100 characters
        {REG_SZ, padded(101), 202, 0},               // one more: too long
        {REG_SZ, L"", 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        AddRaw(L"qtest_a", L"DisplayName", c.type, c.data, c.bytes);
        ASSERT_TRUE(testbed::WriteString(HKEY_LOCAL_MACHINE, Entry(L"qtest_a"), L"DisplayVersion", L"2.0.3"));
        EXPECT_EQ(Find(), c.found) << c.bytes;
        EXPECT_EQ(std::wstring(keyPath), c.found ? Entry(L"qtest_a") : L"untouched") << c.bytes;
    }
}

TEST_F(InstalledVersion, TakesOnlyAUsableDisplayVersion)
{
    const std::wstring v29(29, L'7'), v30(30, L'7');
    DWORD number = 0x20004;
    struct Case {
        DWORD type;
        std::wstring data;
        size_t bytes;
        const wchar_t* version;   // null: result 0
    } cases[] = {
        {REG_SZ, v29, 60, v29.c_str()},
        {REG_SZ, v30, 62, nullptr},
        {REG_SZ, v29, 58, v29.c_str()},               // stored without NUL
        {REG_SZ, v30, 60, nullptr},                   // fills the buffer, no NUL
        {REG_EXPAND_SZ, L"2.0.3", 12, nullptr},
        {REG_DWORD, std::wstring(reinterpret_cast<wchar_t*>(&number), 2), 4, nullptr},
        {REG_SZ, L"", 2, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        AddEntry(L"qtest_a", L"Korvel Ambrevo", nullptr);
        AddRaw(L"qtest_a", L"DisplayVersion", c.type, c.data, c.bytes);
        EXPECT_EQ(Find(), c.version ? 1 : 0) << c.type << " " << c.bytes;
        EXPECT_STREQ(version, c.version ? c.version : L"") << c.type << " " << c.bytes;
        EXPECT_EQ(std::wstring(keyPath), Entry(L"qtest_a"));
    }
}

TEST_F(InstalledVersion, FindsNothingWithoutTheUninstallKey)
{
    // Only an empty key can go; it is made again afterwards.
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, uninstallKey.c_str()), ERROR_SUCCESS)
        << "the prefix holds uninstall entries";
    EXPECT_EQ(Find(), 0);
    EXPECT_STREQ(version, L"");
    EXPECT_STREQ(keyPath, L"untouched");
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, uninstallKey.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Find(), 0);   // and an empty one
    EXPECT_STREQ(keyPath, L"untouched");
}
