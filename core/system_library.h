// Libraries of the system or of installed software (rapi.dll, MAPI32.DLL),
// loaded by name without the plain search: a copy planted in the current
// folder or along PATH would run in the application.
#pragma once
#include <windows.h>

// The loader calls; tests put stand-ins in.
struct library_loader {
    decltype(&LoadLibraryExA) load_library_ex;
    decltype(&GetSystemDirectoryA) get_system_directory;
};
extern const library_loader system_library_loader;

// Loads the library from the application's folder, the system folder and the
// folders added with AddDllDirectory. Where the loader does not know those
// flags (ERROR_INVALID_PARAMETER, a system without the update that adds
// them), loads it by its full path in the system folder. Null on failure,
// with the failing call's error for GetLastError.
HMODULE load_system_library(const char* name, const library_loader& loader = system_library_loader);
