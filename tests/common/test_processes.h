// Processes for tests that need a process id that runs and one that has ended.
#pragma once
#include <windows.h>

#include <cwchar>

// A process that runs until the object goes (started suspended, so it does nothing meanwhile).
struct test_child_process {
    PROCESS_INFORMATION pi{};
    bool start() {
        wchar_t cmd[MAX_PATH + 32];
        GetSystemDirectoryW(cmd, MAX_PATH);
        wcscat(cmd, L"\\cmd.exe /c exit");
        STARTUPINFOW si{};
        si.cb = sizeof si;
        return CreateProcessW(nullptr, cmd, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi);
    }
    DWORD id() const { return pi.dwProcessId; }
    ~test_child_process() {
        if (!pi.hProcess) return;
        TerminateProcess(pi.hProcess, 0);
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
};

// The id of a process that has ended and whose handles are closed; 0 when none could be started.
inline DWORD test_ended_process_id() {
    test_child_process p;
    if (!p.start()) return 0;
    return p.id();
}
