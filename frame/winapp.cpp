/*
 * Keeps the frame's current application in a file-static pointer that CWinApp's constructor sets
 * and AfxGetApp reads. The entry function fills in its fields, then calls InitApplication,
 * InitInstance and Run. Commands are routed along a chain of static maps: OnCmdMsg takes the
 * most-derived map from the virtual GetMessageMap and follows `base` up to the root, whose table
 * is empty.
 */
#include "winapp.h"

namespace {

CWinApp* currentApp = nullptr;

const MessageMapEntry noEntries[] = {{0, nullptr}};
const MessageMap cmdTargetMap = {nullptr, noEntries};

const MessageMapEntry winAppEntries[] = {{0, nullptr}};

}  // namespace

const MessageMap* CCmdTarget::GetMessageMap() const
{
    return &cmdTargetMap;
}

bool CCmdTarget::OnCmdMsg(UINT commandId)
{
    for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
        // The scan stops at the first entry with a null handler, so the {0, nullptr} terminators
        // and the empty tables match no command.
        for (const MessageMapEntry* entry = map->entries; entry->handler; ++entry) {
            if (entry->commandId == commandId) {
                (this->*entry->handler)();
                return true;
            }
        }
    }
    return false;
}

BOOL CWinThread::InitInstance()
{
    return FALSE;
}

int CWinThread::Run()
{
    // Without a window nothing could ever end the loop: quit at once.
    if (!m_pMainWnd)
        PostQuitMessage(0);
    MSG msg;
    for (;;) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            m_exitCode = static_cast<int>(msg.wParam);
            break;
        }
        // On -1, GetMessageW has failed; m_exitCode keeps its earlier value.
        if (got == -1)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return ExitInstance();
}

int CWinThread::ExitInstance()
{
    return m_exitCode;
}

const MessageMap CWinApp::messageMap = {&cmdTargetMap, winAppEntries};

CWinApp::CWinApp(const wchar_t* appName) : m_pszAppName(appName)
{
    currentApp = this;
}

CWinApp::~CWinApp()
{
    // The pointer is cleared only when it still names this object, so destroying an older
    // application leaves a newer one current.
    if (currentApp == this)
        currentApp = nullptr;
}

const MessageMap* CWinApp::GetMessageMap() const
{
    return &messageMap;
}

BOOL CWinApp::InitApplication()
{
    return TRUE;
}

void CWinApp::OnHelp()
{
    // A program without windows has no help to show.
}

CWinApp* AfxGetApp()
{
    return currentApp;
}

const wchar_t* CommandLineArguments(const wchar_t* commandLine)
{
    if (!commandLine)
        return L"";
    const wchar_t* p = commandLine;
    bool inQuotes = false;
    // For `"C:\A B\x.exe"  /q`, the quotes keep the inner space in the name, the scan stops at the
    // first blank after them, the blanks are skipped, and "/q" is returned.
    while (*p > L' ' || (*p && inQuotes)) {
        if (*p == L'"')
            inQuotes = !inQuotes;
        ++p;
    }
    while (*p && *p <= L' ')
        ++p;
    return p;
}
