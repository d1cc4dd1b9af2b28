// Starting the VM as a child process: without a console window for the GUI
// launcher, in the launcher's console for the console launcher, with the
// standard handles given and no other handle inherited.
#pragma once

#include <windows.h>

#include <string>

// The child's standard handles; all null: the system's defaults, and the
// child inherits nothing.
struct vm_std_handles {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
    bool given() const { return input || output || error; }
};

// Starts program suspended with command_line; false (with GetLastError)
// when it cannot be started. The caller resumes its thread.
bool start_vm_suspended(const std::wstring& program, const std::wstring& command_line, bool own_console,
                        const vm_std_handles& handles, PROCESS_INFORMATION* started);
