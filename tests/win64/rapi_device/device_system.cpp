// The emulated device's processes, shortcuts and system information. Not
// emulated yet: every call fails with ERROR_CALL_NOT_IMPLEMENTED.
#include <windows.h>

#include "device.h"

extern "C" {

// Each entry passes its own name to device::answer and sets the device's last error only when that
// returns true; the failure result is the same either way, and no output structure or buffer is
// written.
BOOL WINAPI CeCreateProcess(LPCWSTR application, LPCWSTR command_line,
                            LPSECURITY_ATTRIBUTES process_security,
                            LPSECURITY_ATTRIBUTES thread_security, BOOL inherit_handles,
                            DWORD flags, LPVOID environment, LPWSTR current_directory,
                            LPSTARTUPINFOW startup, LPPROCESS_INFORMATION process)
{
    if (device::answer("CeCreateProcess"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

void WINAPI CeGetSystemInfo(LPSYSTEM_INFO info)
{
    // With no return value, the last error is the only sign of failure here, and info keeps its
    // previous contents.
    if (device::answer("CeGetSystemInfo"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
}

BOOL WINAPI CeGetVersionEx(ce_os_version_info* info)
{
    if (device::answer("CeGetVersionEx"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

int WINAPI CeGetSpecialFolderPath(int folder, DWORD length, LPWSTR path)
{
    if (device::answer("CeGetSpecialFolderPath"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    // The path buffer gets no terminator, so it must not be read after a 0.
    return 0;
}

DWORD WINAPI CeSHCreateShortcut(LPWSTR shortcut, LPWSTR target)
{
    if (device::answer("CeSHCreateShortcut"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

}
