// Ownership and access: what is built in memory is checked here; Wine accepts
// the writes but keeps no owner and turns a DACL into mode bits, so the
// effect on disk cannot be read back. The privilege steps act on the process
// token, which can be read back.
#include "folder_removal.h"
#include "removal_fixtures.h"
#include "security_access.h"
#include "testbed.h"

#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Owns a SID converted from its string form and frees it with LocalFree; `sid` stays null when the
// conversion fails, which the tests assert against.
struct LocalSid {
    PSID sid = nullptr;
    explicit LocalSid(const wchar_t* text) { ConvertStringSidToSidW(text, &sid); }
    ~LocalSid() { LocalFree(sid); }
};

}  // namespace

TEST(SingleEntryDacl, AllowsExactlyTheGivenSidAndMaskWithoutInheritance)
{
    struct Case {
        const wchar_t* sid;
        DWORD mask;
    };
    for (Case c : {Case{L"S-1-1-0", GENERIC_ALL}, Case{L"S-1-5-32-544", GENERIC_ALL},
                   Case{L"S-1-5-21-11-22-33-1000", 0x001F01FF}}) {
        SCOPED_TRACE(testing::Message() << std::string(c.sid, c.sid + wcslen(c.sid)));
        LocalSid sid(c.sid);
        ASSERT_NE(sid.sid, nullptr);
        SECURITY_DESCRIPTOR descriptor;
        ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));

        // The returned HeapAcl owns the ACL memory that the descriptor now points to, so it must
        // outlive every use of the descriptor below.
        HeapAcl acl = AttachSingleEntryDacl(&descriptor, sid.sid, c.mask);
        ASSERT_TRUE(acl);
        EXPECT_TRUE(IsValidSecurityDescriptor(&descriptor));

        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(GetSecurityDescriptorControl(&descriptor, &control, &revision));
        EXPECT_EQ(revision, 1u);
        // Exactly SE_DACL_PRESENT: not self-relative, DACL not defaulted, no protection or
        // auto-inherit flags.
        EXPECT_EQ(control, SE_DACL_PRESENT);   // absolute, not defaulted, nothing else set
        BOOL present = FALSE, defaulted = TRUE;
        PACL dacl = nullptr;
        ASSERT_TRUE(GetSecurityDescriptorDacl(&descriptor, &present, &dacl, &defaulted));
        EXPECT_TRUE(present);
        EXPECT_FALSE(defaulted);
        EXPECT_EQ(dacl, acl.get());
        // Starts non-null so the test can tell that the call really wrote null rather than leaving
        // the pointer untouched.
        PSID owner = &owner;
        BOOL ownerDefaulted;
        ASSERT_TRUE(GetSecurityDescriptorOwner(&descriptor, &owner, &ownerDefaulted));
        EXPECT_EQ(owner, nullptr);

        EXPECT_EQ(acl->AclRevision, ACL_REVISION);
        // ACL header (8 bytes) plus ACE header and mask (8 bytes) plus the SID: S-1-1-0, with one
        // sub-authority, is 12 bytes, giving 28; S-1-5-32-544 is 16 bytes, giving 32.
        EXPECT_EQ(acl->AclSize, GetLengthSid(sid.sid) + 16);
        EXPECT_EQ(acl->AceCount, 1);
        ACL_SIZE_INFORMATION sizes = {};
        ASSERT_TRUE(GetAclInformation(acl.get(), &sizes, sizeof sizes, AclSizeInformation));
        // No bytes left over means the ACL was allocated at exactly its needed size.
        EXPECT_EQ(sizes.AclBytesFree, 0u);

        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(acl.get(), 0, reinterpret_cast<void**>(&ace)));
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        // No inheritance flags, so objects created below a folder do not inherit this entry.
        EXPECT_EQ(ace->Header.AceFlags, 0);
        EXPECT_EQ(ace->Mask, c.mask);
        EXPECT_TRUE(EqualSid(&ace->SidStart, sid.sid));
    }
}

TEST(OwnerDescriptor, CarriesOnlyTheOwnerNotDefaulted)
{
    LocalSid user(L"S-1-5-21-0-0-0-1000");
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_EQ(AttachOwner(&descriptor, user.sid), 1);
    PSID owner = nullptr;
    BOOL defaulted = TRUE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(&descriptor, &owner, &defaulted));
    EXPECT_TRUE(EqualSid(owner, user.sid));
    EXPECT_FALSE(defaulted);
    SECURITY_DESCRIPTOR_CONTROL control = 0xFFFF;
    DWORD revision;
    ASSERT_TRUE(GetSecurityDescriptorControl(&descriptor, &control, &revision));
    // Setting only the owner leaves every control bit clear, including owner-defaulted.
    EXPECT_EQ(control, 0);   // no DACL, SACL or group
}

TEST(AdministratorsName, TurnsBackIntoTheAdministratorsSid)
{
    wchar_t name[256];
    // The name is never compared as text; the test only checks that looking it up again yields the
    // Administrators SID.
    LookUpAdministratorsName(name);
    ASSERT_NE(name[0], L'\0');
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    wchar_t domain[256];
    DWORD domainLength = 256;
    SID_NAME_USE use;
    ASSERT_TRUE(LookupAccountNameW(nullptr, name, sid, &sidSize, domain, &domainLength, &use));
    LocalSid administrators(L"S-1-5-32-544");
    EXPECT_TRUE(EqualSid(sid, administrators.sid));
}

// After a success the take-ownership privilege stays enabled; after a failure
// once the token is open, no privilege of the token is enabled any more.
TEST(TakeOwnership, LeavesThePrivilegeEnabledOnSuccessAndNoneAfterAFailure)
{
    std::wstring folder = testbed::FreshFolder(L"owner");
    std::wstring file = folder + L"\\file.txt";
    ASSERT_TRUE(testbed::WriteTextFile(file, "x"));
    struct Case {
        const char* name;
        std::wstring path;
        const wchar_t* privilege;
        int result;
    };
    const Case cases[] = {
        {"existing file", file, L"SeTakeOwnershipPrivilege", 1},
        {"existing folder", folder, L"SeTakeOwnershipPrivilege", 1},
        {"missing path: the write fails", folder + L"\\missing\\x", L"SeTakeOwnershipPrivilege", 0},
        {"privilege look-up fails", file, L"SeNoSuchPrivilege", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two unrelated privileges are enabled before each case, so success can show that they
        // remain on and failure can show that they were turned off too.
        ASSERT_TRUE(removaltest::EnablePrivilege(L"SeShutdownPrivilege"));
        ASSERT_TRUE(removaltest::EnablePrivilege(L"SeBackupPrivilege"));
        EXPECT_EQ(TakeOwnershipWithPrivilege(c.path.c_str(), c.privilege), c.result);
        if (c.result) {
            EXPECT_TRUE(removaltest::PrivilegeEnabled(L"SeTakeOwnershipPrivilege"));
            EXPECT_TRUE(removaltest::PrivilegeEnabled(L"SeShutdownPrivilege"));
        } else {
            // After a failure the count must be zero: every privilege of the token is disabled,
            // not just the one being requested.
            EXPECT_EQ(removaltest::EnabledPrivilegeCount(), 0);
        }
    }
    EXPECT_EQ(TakeOwnership(file.c_str()), 1);
    testbed::DeleteTree(folder);
}

// A token without the take-ownership privilege: AdjustTokenPrivileges answers
// TRUE with ERROR_NOT_ALL_ASSIGNED, which must count as failure. Run in a
// child process started with such a token.
TEST(TakeOwnership, FailsInAProcessWhoseTokenLacksThePrivilege)
{
    std::wstring folder = testbed::FreshFolder(L"owner_restricted");
    std::wstring file = folder + L"\\file.txt";
    ASSERT_TRUE(testbed::WriteTextFile(file, "x"));
    std::wstring probe = testbed::BuildFile("tests/removal/removal_probe.exe");
    std::wstring commandLine = L"removal_probe take-ownership \"" + file + L"\"";

    HANDLE own = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own));
    LUID_AND_ATTRIBUTES removed = {};
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, L"SeTakeOwnershipPrivilege", &removed.Luid));
    HANDLE restricted = nullptr;
    // A copy of this process's token with the take-ownership privilege deleted, so the child
    // cannot enable it.
    ASSERT_TRUE(CreateRestrictedToken(own, 0, 0, nullptr, 1, &removed, 0, nullptr, &restricted));

    struct Case {
        const char* name;
        HANDLE token;
        DWORD exitCode;   // result + 2 when a privilege is still enabled
    };
    // The own token's child takes ownership (1) and still has a privilege enabled (+2), giving 3;
    // the restricted child fails and has nothing enabled afterwards, giving 0.
    for (Case c : {Case{"own token", own, 1 + 2}, Case{"token without the privilege", restricted, 0}}) {
        SCOPED_TRACE(c.name);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        std::wstring line = commandLine;
        // The command line is passed from a mutable copy because CreateProcessAsUserW may write
        // into that buffer.
        ASSERT_TRUE(CreateProcessAsUserW(c.token, probe.c_str(), &line[0], nullptr, nullptr, FALSE, 0,
                                         nullptr, nullptr, &startup, &process));
        // Waits up to 60 seconds for the probe to exit before failing the case.
        ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        EXPECT_EQ(code, c.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(restricted);
    CloseHandle(own);
    testbed::DeleteTree(folder);
}

TEST(GrantAccess, SucceedsOnlyForAKnownAccountAndAnExistingPath)
{
    std::wstring folder = testbed::FreshFolder(L"access");
    std::wstring file = folder + L"\\file.txt";
    ASSERT_TRUE(testbed::WriteTextFile(file, "x"));
    wchar_t administrators[256];
    LookUpAdministratorsName(administrators);
    struct Case {
        const char* name;
        std::wstring path;
        std::wstring account;
        int result;
    };
    const Case cases[] = {
        {"file", file, administrators, 1},
        {"folder", folder, administrators, 1},
        {"unknown account", file, L"QuellixNoSuchAccount", 0},
        {"missing path", folder + L"\\missing.txt", administrators, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is 1 only when the account name resolves and the path exists; either failure
        // returns 0.
        EXPECT_EQ(GrantAccess(c.path.c_str(), c.account.c_str(), GENERIC_ALL), c.result);
    }
    testbed::DeleteTree(folder);
}
