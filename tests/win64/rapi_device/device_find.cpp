// The emulated device's file searches. Not emulated yet: every call fails
// with ERROR_CALL_NOT_IMPLEMENTED.
#include <windows.h>

#include "device.h"

extern "C" {

// Each entry asks device::answer under its own name and sets the last error only on true; either
// way it returns failure and writes no output parameter.
HANDLE WINAPI CeFindFirstFile(LPCWSTR path, ce_find_data* data)
{
    if (device::answer("CeFindFirstFile"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    // A failed search gives this value, not null.
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI CeFindClose(HANDLE find)
{
    if (device::answer("CeFindClose"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL WINAPI CeFindAllFiles(LPCWSTR path, DWORD flags, LPDWORD count, ce_find_data** data)
{
    if (device::answer("CeFindAllFiles"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

HRESULT WINAPI CeRapiFreeBuffer(LPVOID buffer)
{
    if (device::answer("CeRapiFreeBuffer"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    // The HRESULT itself reports failure, and buffer is not freed.
    return E_NOTIMPL;
}

}
