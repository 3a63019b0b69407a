#pragma once

// Opens `programFile` with `parameters` through the shell, hidden, in
// `workingFolder`, and waits for it in 100 ms steps (at most 601 waits) while
// dispatching the calling thread's messages. 0 when it was still running at
// the limit and has been terminated; 1 otherwise, also when it did not start.
int RunHiddenAndWait(const wchar_t* workingFolder, const wchar_t* programFile, const wchar_t* parameters);
