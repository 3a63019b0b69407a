#include "scheduler_tasks.h"

#include <windows.h>
#include <taskschd.h>

namespace scheduler {
namespace {

// The root folder, on a COM start of our own for the caller's thread.
class RootFolder {
public:
    RootFolder()
    {
        started_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        if (FAILED(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ITaskService, reinterpret_cast<void**>(&service_))))
            return;
        VARIANT empty;
        VariantInit(&empty);
        if (FAILED(service_->Connect(empty, empty, empty, empty)))
            return;
        BSTR root = SysAllocString(L"\\");
        service_->GetFolder(root, &folder_);
        SysFreeString(root);
    }
    ~RootFolder()
    {
        if (folder_) folder_->Release();
        if (service_) service_->Release();
        if (started_) CoUninitialize();
    }
    ITaskService* service() const { return service_; }
    ITaskFolder* folder() const { return folder_; }

private:
    bool started_ = false;
    ITaskService* service_ = nullptr;
    ITaskFolder* folder_ = nullptr;
};

}  // namespace

bool CreateTask(const std::wstring& name)
{
    {
        RootFolder root;
        if (!root.folder())
            return false;
        ITaskDefinition* definition = nullptr;
        if (FAILED(root.service()->NewTask(0, &definition)))
            return false;
        BSTR path = SysAllocString(name.c_str());
        VARIANT empty;
        VariantInit(&empty);
        IRegisteredTask* task = nullptr;
        root.folder()->RegisterTaskDefinition(path, definition, TASK_CREATE_OR_UPDATE, empty,
                                              empty, TASK_LOGON_INTERACTIVE_TOKEN, empty, &task);
        SysFreeString(path);
        if (task) task->Release();
        definition->Release();
    }
    return TaskExists(name);
}

bool TaskExists(const std::wstring& name)
{
    RootFolder root;
    if (!root.folder())
        return false;
    BSTR path = SysAllocString(name.c_str());
    IRegisteredTask* task = nullptr;
    HRESULT hr = root.folder()->GetTask(path, &task);
    SysFreeString(path);
    if (task) task->Release();
    return SUCCEEDED(hr) && task;
}

void DeleteTask(const std::wstring& name)
{
    RootFolder root;
    if (!root.folder())
        return;
    BSTR path = SysAllocString(name.c_str());
    root.folder()->DeleteTask(path, 0);
    SysFreeString(path);
}

}  // namespace scheduler
