#pragma once

#include "winapp.h"

// Setup's application: its whole work is done in InitInstance.
class CPerelinApp : public CWinApp {
public:
    CPerelinApp();
    ~CPerelinApp() override;
    const MessageMap* GetMessageMap() const override;
    BOOL InitInstance() override;

    static const MessageMap messageMap;
};

// The registered close request of the tray program.
extern UINT CloseRequestMessage;
