// Checks of the Task Scheduler stand-in itself, so that the tests built on it
// can trust what it records. The stand-in exists because Wine 8's scheduler
// refuses a logon trigger, the principal's logon type and run level and the
// idle settings (E_NOTIMPL) and keeps no trigger, action or principal.

#include "server_registration.h"
#include "task_double.h"
#include "testbed.h"

#include <gtest/gtest.h>
#include <taskschd.h>

#include <functional>
#include <string>
#include <vector>

using taskdouble::EventTexts;

namespace {

struct MtaWork {
    std::function<void()> body, after;
};

DWORD WINAPI RunMtaWork(void* param)
{
    auto* work = static_cast<MtaWork*>(param);
    if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        work->body();
        CoUninitialize();
    }
    if (work->after)
        work->after();
    return 0;
}

// Runs `body` on a new thread in the multithreaded apartment, as the
// logon-start workers do; `afterUninit` runs on it after CoUninitialize.
void OnMtaThread(std::function<void()> body, std::function<void()> afterUninit = nullptr)
{
    MtaWork work{body, afterUninit};
    HANDLE thread = CreateThread(nullptr, 0, RunMtaWork, &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

ITaskService* CreateService()
{
    ITaskService* service = nullptr;
    CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService, (void**)&service);
    return service;
}

class TaskDoubleSelfCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        taskdouble::Reset();
        ASSERT_EQ(registration_.result(), S_OK);
    }
    taskdouble::InProcessRegistration registration_;
};

// Calls from an MTA worker reach the double with their arguments; a release
// before CoUninitialize and one after it are told apart.
TEST_F(TaskDoubleSelfCheck, RecordsCallsArgumentsAndComStateAtRelease)
{
    ITaskFolder* lateFolder = nullptr;
    HRESULT deleted = S_OK;
    OnMtaThread(
        [&] {
            ITaskService* service = CreateService();
            ASSERT_NE(service, nullptr);
            VARIANT empty;
            VariantInit(&empty);
            EXPECT_EQ(service->Connect(empty, empty, empty, empty), S_OK);
            BSTR root = SysAllocString(L"\\");
            service->GetFolder(root, &lateFolder);
            SysFreeString(root);
            ASSERT_NE(lateFolder, nullptr);
            BSTR name = SysAllocString(L"Some Task");
            deleted = lateFolder->DeleteTask(name, 0);
            SysFreeString(name);
            service->Release();
        },
        [&] { lateFolder->Release(); });

    EXPECT_EQ(deleted, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    std::vector<std::wstring> expected = {
        L"IClassFactory::CreateInstance(ITaskService)",
        L"ITaskService::Connect(VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_EMPTY)",
        L"ITaskService::GetFolder(\"\\\")",
        L"ITaskFolder::DeleteTask(\"Some Task\", 0)",
        L"release ITaskService (COM on)",
        L"release ITaskFolder (COM off)",
    };
    EXPECT_EQ(EventTexts(), expected);
    EXPECT_EQ(taskdouble::LiveObjects(), 0);
}

// Injected results, an empty out-pointer with a success result, a plain
// wide string passed where a BSTR belongs, and a release too many.
TEST_F(TaskDoubleSelfCheck, InjectsResultsAndFlagsMisuse)
{
    taskdouble::Inject(L"ITaskService::Connect", 0x80070005);
    taskdouble::Inject(L"ITaskService::GetFolder", S_OK, taskdouble::OutObject::None);
    taskdouble::Inject(L"ITaskService::NewTask", E_OUTOFMEMORY, taskdouble::OutObject::Always);
    HRESULT connected = S_OK, folderResult = E_FAIL, newTaskResult = S_OK;
    ITaskFolder* folder = reinterpret_cast<ITaskFolder*>(1);
    ITaskDefinition* definition = nullptr;
    OnMtaThread([&] {
        ITaskService* service = CreateService();
        ASSERT_NE(service, nullptr);
        VARIANT empty;
        VariantInit(&empty);
        connected = service->Connect(empty, empty, empty, empty);
        folderResult = service->GetFolder(const_cast<BSTR>(L"\\"), &folder);
        newTaskResult = service->NewTask(0, &definition);
        if (definition)
            definition->Release();
        service->Release();
        service->Release();
    });

    EXPECT_EQ(connected, (HRESULT)0x80070005);
    EXPECT_EQ(folderResult, S_OK);
    EXPECT_EQ(folder, nullptr);
    EXPECT_EQ(newTaskResult, E_OUTOFMEMORY);
    EXPECT_NE(definition, nullptr);
    std::vector<std::wstring> texts = EventTexts();
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[2], L"ITaskService::GetFolder(\"\\\"(not a BSTR))");
    EXPECT_EQ(texts[4], L"release ITaskDefinition (COM on)");
    EXPECT_EQ(texts[5], L"release ITaskService (COM on)");
    EXPECT_EQ(texts[6], L"release ITaskService (below zero)");
}

DWORD WINAPI ConnectTwice(void* done)
{
    OnMtaThread([] {
        ITaskService* service = CreateService();
        VARIANT empty;
        VariantInit(&empty);
        service->Connect(empty, empty, empty, empty);
        service->Connect(empty, empty, empty, empty);  // not held again
        service->Release();
    });
    SetEvent(done);
    return 0;
}

// A held call blocks its thread until released, and holds only once.
TEST_F(TaskDoubleSelfCheck, HoldsACallUntilReleased)
{
    taskdouble::HoldCall(L"ITaskService::Connect");
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, ConnectTwice, done, 0, nullptr);
    ASSERT_TRUE(taskdouble::WaitUntilHeld(30000));
    EXPECT_EQ(WaitForSingleObject(done, 200), (DWORD)WAIT_TIMEOUT);
    taskdouble::ReleaseHeldCall();
    EXPECT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(done);
    EXPECT_EQ(EventTexts().size(), 4u);
}

// The DLL form, registered under HKLM's classes, is what CoCreateInstance
// loads; it writes its events to the file named by TASKDOUBLE_LOG; the
// original registration is back afterwards.
TEST(TaskDoubleServer, LoadsFromRegistrationAndRestoresIt)
{
    const wchar_t* key = L"Software\\Classes\\CLSID\\{0F87369F-A4E5-4CFC-BD3E-73E6154572DD}\\InprocServer32";
    std::wstring before;
    ASSERT_TRUE(testbed::ReadString(HKEY_LOCAL_MACHINE, key, L"", &before));
    std::wstring log = testbed::FreshFolder(L"taskdouble") + L"\\selfcheck.txt";
    SetEnvironmentVariableW(L"TASKDOUBLE_LOG", log.c_str());
    {
        ServerRegistration registration(testbed::BuildFile("tests/taskdouble/taskdouble.dll"));
        ASSERT_TRUE(registration.ok());
        OnMtaThread([] {
            ITaskService* service = CreateService();
            ASSERT_NE(service, nullptr);
            service->Release();
        });
    }
    std::wstring after;
    ASSERT_TRUE(testbed::ReadString(HKEY_LOCAL_MACHINE, key, L"", &after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(testbed::ReadTextFile(log),
              "IClassFactory::CreateInstance(ITaskService)\nrelease ITaskService (COM on)\n");
    testbed::DeleteTree(L"C:\\qtest\\taskdouble");
}

}  // namespace
