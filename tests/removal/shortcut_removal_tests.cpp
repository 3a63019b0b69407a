// RemoveInstallShieldPackage in this process, with a test double of the shell
// link object, to see the course the function takes for each outcome of the
// shortcut steps and when it releases the interfaces.
//
// The test thread enters the multithreaded apartment first and registers the
// double there. The function's CoInitialize then fails (RPC_E_CHANGED_MODE)
// without counting, so its CoUninitialize ends this thread's COM use: while
// the double is released, CoGetApartmentType tells whether that has happened.
#include "installshield_removal.h"
#include "removal_fixtures.h"
#include "testbed.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using removaltest::kRunKey;
using removaltest::kUninstallKey;

namespace {

// Windows 7 and later; declared only for newer targets than this build's.
bool ComInitializedOnThisThread()
{
    // CoGetApartmentType's two out parameters are enums, taken here as int; the function is looked
    // up once from ole32, and a missing export reads as COM off.
    typedef HRESULT(WINAPI * GetApartmentType)(int*, int*);
    static GetApartmentType get = reinterpret_cast<GetApartmentType>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ole32.dll"), "CoGetApartmentType")));
    int type, qualifier;
    return get && get(&type, &qualifier) == S_OK;
}

// Which step of the double fails: Create makes the factory return E_OUTOFMEMORY, Query refuses
// IPersistFile, and Load and GetPath return E_FAIL.
enum class Fails { Nothing, Create, Query, Load, GetPath };

// The paths State checks; the one Run value it checks is fixed.
struct Scene {
    std::wstring shortcut;
    std::wstring folder;
    std::wstring entryKey;
};

// One case's settings and the events it records; the COM parts reach it through current because
// their calls carry no context of their own.
struct Double {
    Fails fails = Fails::Nothing;
    HRESULT getPathResult = S_OK;
    std::wstring target;
    const Scene* scene = nullptr;
    std::vector<std::string> events;

    // Called at each final release and after the function returns, so scene must be set by then.
    // Its parts appear in the order the expected strings use.
    std::string State() const
    {
        bool comOn = ComInitializedOnThisThread();
        auto there = [](bool yes) { return yes ? "there" : "gone"; };
        return std::string("COM ") + (comOn ? "on" : "off")
            + ", QuellixTray " + there(testbed::ValueExists(HKEY_LOCAL_MACHINE, kRunKey, L"QuellixTray"))
            + ", folder " + there(testbed::FolderExists(scene->folder))
            + ", shortcut " + there(testbed::FileExists(scene->shortcut))
            + ", entry " + there(testbed::KeyExists(HKEY_LOCAL_MACHINE, scene->entryKey));
    }
    void Log(const std::string& event) { events.push_back(event); }
};

// Set before the factory is registered and cleared after each case; every double method
// dereferences it.
Double* current = nullptr;


std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

class PersistPart;

// The shell link face of the double. Its count only serves the log: nothing is freed at zero,
// since the Factory owns both parts by value.
class LinkPart : public IShellLinkW {
public:
    PersistPart* persist = nullptr;
    ULONG references = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // The drop to zero marks the function's last release; the State logged then, with COM on,
    // shows that the release came before its CoUninitialize.
    ULONG STDMETHODCALLTYPE Release() override
    {
        if (--references == 0)
            current->Log("release shell link: " + current->State());
        return references;
    }
    // Size and flags are logged so the test can require a 1024-character buffer and flags 4.
    HRESULT STDMETHODCALLTYPE GetPath(LPWSTR file, int size, WIN32_FIND_DATAW*, DWORD flags) override
    {
        current->Log("get path " + std::to_string(size) + " flags " + std::to_string(flags)
                     + (current->fails == Fails::GetPath ? " (fails)" : ""));
        if (current->fails == Fails::GetPath)
            return E_FAIL;
        // Like the real one: as much as fits, terminated.
        lstrcpynW(file, current->target.c_str(), size);
        // lstrcpynW above copies at most size - 1 characters and a terminator, so a 1023-character
        // target just fills a 1024 buffer and a longer one would be cut.
        return current->getPathResult;
    }
    HRESULT STDMETHODCALLTYPE GetIDList(LPITEMIDLIST*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIDList(LPCITEMIDLIST) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetShowCmd(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR, int, int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR) override { return E_NOTIMPL; }
};

// The IPersistFile face. QueryInterface goes to the link part so both faces answer alike, while
// each keeps its own count and logs its own last release.
class PersistPart : public IPersistFile {
public:
    LinkPart* link = nullptr;
    ULONG references = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return link->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        if (--references == 0)
            current->Log("release persist file: " + current->State());
        return references;
    }
    // Only logs and fails on request; the file is never read, and the test requires mode 0.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, DWORD mode) override
    {
        current->Log("load " + Narrow(name) + " mode " + std::to_string(mode)
                     + (current->fails == Fails::Load ? " (fails)" : ""));
        return current->fails == Fails::Load ? E_FAIL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR*) override { return E_NOTIMPL; }
};

// *out is cleared first so every refusal leaves it null; each success takes a reference on the
// part it returns.
HRESULT LinkPart::QueryInterface(REFIID iid, void** out)
{
    *out = nullptr;
    // Only this query is logged, so the event list shows when the function asks for IPersistFile
    // and whether Query made it fail.
    if (iid == IID_IPersistFile) {
        current->Log(std::string("query IPersistFile") + (current->fails == Fails::Query ? " (fails)" : ""));
        if (current->fails == Fails::Query)
            return E_NOINTERFACE;
        *out = static_cast<IPersistFile*>(persist);
        persist->AddRef();
        return S_OK;
    }
    if (iid == IID_IUnknown || iid == IID_IShellLinkW) {
        *out = static_cast<IShellLinkW*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

// Registered for CLSID_ShellLink, so the function's creation of a shell link on this thread
// reaches CreateInstance and gets the link part.
class Factory : public IClassFactory {
public:
    LinkPart link;
    PersistPart persist;
    Factory()
    {
        link.persist = &persist;
        persist.link = &link;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        *out = (iid == IID_IUnknown || iid == IID_IClassFactory) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID iid, void** out) override
    {
        current->Log(std::string("create") + (current->fails == Fails::Create ? " (fails)" : ""));
        *out = nullptr;
        if (current->fails == Fails::Create)
            return E_OUTOFMEMORY;
        return link.QueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

TEST(RemoveInstallShieldPackage, TakesTheCourseOfEachShortcutOutcomeAndReleasesBeforeUninitialize)
{
    Scene scene;
    const std::wstring shortcutFolder = removaltest::CommonProgramsFolder() + L"\\Korvel Utility";
    scene.shortcut = shortcutFolder + L"\\ambrevo.lnk";
    scene.folder = L"C:\\qtest\\order\\Tray";
    scene.entryKey = std::wstring(kUninstallKey) + L"\\QuellixRemovalOrder";
    // The events the shortcut steps log when they go through: Load with the shortcut path and mode
    // 0, and GetPath with 1024 and flags 4.
    const std::string load = "load " + Narrow(scene.shortcut) + " mode 0";
    const std::string readPath = "get path 1024 flags 4";
    // States seen at a release or after return. untouched comes before any removal; afterTarget
    // has the tray value and folder gone, with the shortcut and entry still there; the three ends
    // differ in what the function left.
    const std::string untouched = "QuellixTray there, folder there, shortcut there, entry there";
    const std::string afterTarget = "QuellixTray gone, folder gone, shortcut there, entry there";
    const std::string end = "after return: COM off, QuellixTray there, folder there, shortcut gone, entry gone";
    const std::string endRemoved = "after return: COM off, QuellixTray gone, folder gone, shortcut gone, entry gone";
    const std::string endEntriesOnly = "after return: COM off, QuellixTray gone, folder there, shortcut gone, entry gone";
    // A folder path cut from a target that just fits (1022 characters) or
    // fills the whole buffer (1023).
    const std::wstring longTarget = L"C:\\qtest\\order\\" + std::wstring(1022 - 15 - 9, L'n') + L"\\tray.exe";
    ASSERT_EQ(longTarget.size(), 1022u);

    struct Case {
        const char* name;
        Fails fails;
        HRESULT getPathResult;
        std::wstring target;
        std::vector<std::string> events;
    };
    // Wherever the function gets that far, the persist file is released before the shell link,
    // both while COM is on, and COM is off after return. The 1022-character target names a folder
    // that does not exist, so, as with an empty target, only the tray value goes; the
    // buffer-filling target arrives whole yet leaves everything untouched.
    const Case cases[] = {
        {"target read", Fails::Nothing, S_OK, scene.folder + L"\\tray.exe",
         {"create", "query IPersistFile", load, readPath,
          "release persist file: COM on, " + afterTarget, "release shell link: COM on, " + afterTarget,
          endRemoved}},
        {"shell link not created", Fails::Create, S_OK, L"", {"create (fails)", end}},
        {"IPersistFile not obtained", Fails::Query, S_OK, L"",
         {"create", "query IPersistFile (fails)", "release shell link: COM on, " + untouched, end}},
        {"shortcut not loaded", Fails::Load, S_OK, L"",
         {"create", "query IPersistFile", load + " (fails)", "release persist file: COM on, " + untouched,
          "release shell link: COM on, " + untouched, end}},
        {"target not read", Fails::GetPath, S_OK, L"",
         {"create", "query IPersistFile", load, readPath + " (fails)",
          "release persist file: COM on, " + untouched, "release shell link: COM on, " + untouched, end}},
        {"empty target (S_FALSE)", Fails::Nothing, S_FALSE, L"",
         {"create", "query IPersistFile", load, readPath,
          "release persist file: COM on, QuellixTray gone, folder there, shortcut there, entry there",
          "release shell link: COM on, QuellixTray gone, folder there, shortcut there, entry there",
          endEntriesOnly}},
        {"target of 1022 characters", Fails::Nothing, S_OK, longTarget,
         {"create", "query IPersistFile", load, readPath,
          "release persist file: COM on, QuellixTray gone, folder there, shortcut there, entry there",
          "release shell link: COM on, QuellixTray gone, folder there, shortcut there, entry there",
          endEntriesOnly}},
        {"target filling the buffer", Fails::Nothing, S_OK, longTarget + L"e",
         {"create", "query IPersistFile", load, readPath,
          "release persist file: COM on, " + untouched, "release shell link: COM on, " + untouched, end}},
    };
    // Each case rebuilds everything the function may delete: the shortcut file, whose contents
    // nothing reads, the folder tree, the entry with a subkey, and the tray Run value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testbed::MakeFolders(shortcutFolder);
        ASSERT_TRUE(testbed::WriteTextFile(scene.shortcut, "read by the double only"));
        removaltest::MakeTree(scene.folder, {L"tray.exe", L"data\\x.dat"});
        ASSERT_TRUE(testbed::WriteString(HKEY_LOCAL_MACHINE, scene.entryKey + L"\\Sub", L"v", L"1"));
        ASSERT_TRUE(testbed::WriteString(HKEY_LOCAL_MACHINE, kRunKey, L"QuellixTray", L"x"));

        Double linkDouble;
        linkDouble.fails = c.fails;
        linkDouble.getPathResult = c.getPathResult;
        linkDouble.target = c.target;
        linkDouble.scene = &scene;
        current = &linkDouble;
        Factory factory;
        // S_OK comes only on a thread without COM, so the previous case must have ended with COM
        // off.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(CoRegisterClassObject(CLSID_ShellLink, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie), S_OK);

        RemoveInstallShieldPackage(CString(scene.entryKey.c_str()));
        linkDouble.Log("after return: " + linkDouble.State());

        EXPECT_EQ(linkDouble.events, c.events);
        // The test revokes the double and uninitializes only when the function left COM on, so the
        // next case's CoInitializeEx still finds the thread without COM.
        if (ComInitializedOnThisThread()) {
            CoRevokeClassObject(cookie);
            CoUninitialize();
        }
        current = nullptr;
    }
    testbed::DeleteTree(shortcutFolder);
    testbed::DeleteTree(L"C:\\qtest\\order");
    testbed::DeleteKeyTree(HKEY_LOCAL_MACHINE, scene.entryKey);
    testbed::DeleteValue(HKEY_LOCAL_MACHINE, kRunKey, L"QuellixTray");
}

// A key path left empty by a copy that found no memory must not widen the
// entry's deletion to HKEY_LOCAL_MACHINE itself. For this call the process's
// HKEY_LOCAL_MACHINE is a scratch key, so that a walk over it, should the
// guard ever go, empties that key and not the prefix's machine hive.
TEST(RemoveInstallShieldPackage, AnEmptyKeyPathDeletesNoKey)
{
    // HKEY_LOCAL_MACHINE is redirected below this key, so a deletion that reached the top of the
    // hive would land on its contents.
    const std::wstring standIn = L"Software\\QuellixTest\\MachineStandIn";
    // A subkey with a child; an empty path widened to the whole hive would take both with it.
    const std::wstring probe = standIn + L"\\Software\\QuellixProbe";
    testbed::DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\QuellixTest");
    ASSERT_TRUE(testbed::WriteString(HKEY_CURRENT_USER, probe, L"v", L"1"));
    ASSERT_TRUE(testbed::WriteString(HKEY_CURRENT_USER, probe + L"\\Child", L"v", L"1"));
    HKEY machine = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, standIn.c_str(), 0, KEY_ALL_ACCESS, &machine), ERROR_SUCCESS);
    // Until reset, this process's HKEY_LOCAL_MACHINE handle opens the key opened above.
    ASSERT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine), ERROR_SUCCESS);

    RemoveInstallShieldPackage(CString());

    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegCloseKey(machine);
    // Both keys still being there means nothing under the redirected hive was deleted.
    EXPECT_TRUE(testbed::KeyExists(HKEY_CURRENT_USER, probe));
    EXPECT_TRUE(testbed::KeyExists(HKEY_CURRENT_USER, probe + L"\\Child"));
    testbed::DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\QuellixTest");
}
