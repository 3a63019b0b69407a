// Setup: finds an earlier installation, closes the tray program, removes the
// earlier installation and opens the new package with our own arguments.
#include "perelin_app.h"

#include "debug_trace.h"
#include "hidden_run.h"
#include "installed_version.h"
#include "installshield_removal.h"
#include "process_kill.h"
#include "setup_paths.h"
#include "version_compare.h"

#include <shellapi.h>

namespace {

const wchar_t trayProgramFile[] = L"Quellix.exe";
// An installed version lower than this (as IsVersionLower judges) is removed by hand as an
// InstallShield package; any other version through msiexec.
const wchar_t FirstMsiPackageVersion[] = L"2.0.4";
const wchar_t installerProgram[] = L"msiexec.exe";
// msiexec removes the package by its product code, with no user interface (/qn) and without
// restarting.
const wchar_t uninstallParameters[] = L"/uninstall {4D71B0C2-9E35-4A8F-B6D0-7C2E19A5F348} /qn /norestart";

const UINT ID_HELP = 0xE146;

// Ends with a zero entry; the help command goes to CWinApp::OnHelp.
const MessageMapEntry perelinEntries[] = {
    {ID_HELP, static_cast<CommandHandler>(&CWinApp::OnHelp)},
    {0, nullptr},
};

UINT InitCloseRequestMessage()
{
    // The same string gives the same message value in every process, so the tray program can
    // recognise the broadcast; the call returns 0 when registration fails.
    return RegisterWindowMessageW(L"Global\\KorvelQuellixCloseEvent");
}

}  // namespace

// Static initialisation in this order: the message first, then the object.
UINT CloseRequestMessage = InitCloseRequestMessage();
CPerelinApp theApp;

// Commands not found here are looked up next in CWinApp's map.
const MessageMap CPerelinApp::messageMap = {&CWinApp::messageMap, perelinEntries};

CPerelinApp::CPerelinApp() : CWinApp(nullptr) {}

CPerelinApp::~CPerelinApp() = default;

const MessageMap* CPerelinApp::GetMessageMap() const
{
    return &messageMap;
}

BOOL CPerelinApp::InitInstance()
{
    DebugTrace(L"Start Perelin\n");
    CString installedVersion;
    CString uninstallKeyPath;
    if (FindInstalledVersion(installedVersion, uninstallKeyPath)) {
        DebugTrace(L"Need to remove previous version\n");
        // Posted, so it waits for no window; the tray process is then ended by name whether or not
        // it has closed.
        PostMessageW(HWND_BROADCAST, CloseRequestMessage, 0, 0);
        KillProcessesByName(trayProgramFile);
        if (IsVersionLower(installedVersion, FirstMsiPackageVersion)) {
            DebugTrace(L"Remove InstallShield-based package");
            RemoveInstallShieldPackage(CString(uninstallKeyPath));
        } else {
            DebugTrace(L"Remove MSI-based package");
            wchar_t workingFolder[260];
            // When MakeSystemFolder fails (the trace line names a too long Windows folder),
            // msiexec is not started and setup goes on to the new package.
            if (MakeSystemFolder(workingFolder, 260))
                RunHiddenAndWait(workingFolder, installerProgram, uninstallParameters);
            else
                DebugTrace(L"Windows folder too long, msiexec not started\n");
        }
    }

    DebugTrace(L"Install new version\n");
    CString packagePath = PackagePathFor(OwnModulePath());
    DebugTrace(L"Try to launch %s\n", packagePath.GetString());
    // Runs whether or not a removal succeeded; the new package gets this program's own command
    // line unchanged.
    ShellExecuteW(nullptr, L"open", packagePath, m_lpCmdLine, nullptr, SW_SHOW);
    return TRUE;
}
