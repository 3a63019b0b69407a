#pragma once
// Tasks in the root folder of the Task Scheduler that the test prefix runs,
// reached through its own COM interfaces (the code under test is not used).

#include <string>

namespace scheduler {

// Registers a task of that name (replacing one); true when it is there after.
bool CreateTask(const std::wstring& name);
// Whether ITaskFolder::GetTask finds it.
bool TaskExists(const std::wstring& name);
void DeleteTask(const std::wstring& name);

}  // namespace scheduler
