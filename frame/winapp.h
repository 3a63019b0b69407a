#pragma once
// The application frame: one application object, started by the frame's own
// entry function, which runs InitInstance, then Run's message loop.

#include <windows.h>

class CCmdTarget;
typedef void (CCmdTarget::*CommandHandler)();

// One command routed to a handler of the class that owns the map.
struct MessageMapEntry {
    UINT commandId;
    CommandHandler handler;
};

// A class's command routes; `base` is its base class's map (null at the root).
struct MessageMap {
    const MessageMap* base;
    const MessageMapEntry* entries;   // ends with an entry whose handler is null
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    virtual const MessageMap* GetMessageMap() const;
    // Routes a command through this class's map and its bases'; true when a
    // handler took it.
    bool OnCmdMsg(UINT commandId);
};

class CWinThread : public CCmdTarget {
public:
    virtual BOOL InitInstance();
    // Pumps the thread's messages until the quit message; with no main
    // window it ends at once. Returns ExitInstance's code.
    virtual int Run();
    virtual int ExitInstance();

    HWND m_pMainWnd = nullptr;

protected:
    int m_exitCode = 0;   // the quit message's code
};

class CWinApp : public CWinThread {
public:
    // The frame's current application is the one constructed last.
    explicit CWinApp(const wchar_t* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitApplication();
    void OnHelp();

    const MessageMap* GetMessageMap() const override;

    const wchar_t* m_pszAppName;
    HINSTANCE m_hInstance = nullptr;
    const wchar_t* m_lpCmdLine = L"";   // never null
    int m_nCmdShow = SW_SHOWDEFAULT;

    static const MessageMap messageMap;
};

// The application object, or null before one is constructed.
CWinApp* AfxGetApp();

// The arguments part of a full command line: the program name is passed
// over (double quotes toggle), then every character from U+0001 to U+0020;
// the rest is returned unchanged, the empty text when nothing remains.
const wchar_t* CommandLineArguments(const wchar_t* commandLine);
