// The emulated device's file system: the sandbox's files folder. Not
// emulated yet: every call fails with ERROR_CALL_NOT_IMPLEMENTED.
#include <windows.h>

#include "device.h"

extern "C" {

DWORD WINAPI CeGetFileAttributes(LPCWSTR path)
{
    if (device::answer("CeGetFileAttributes"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return INVALID_FILE_ATTRIBUTES;
}

BOOL WINAPI CeCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES security)
{
    if (device::answer("CeCreateDirectory"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL WINAPI CeDeleteFile(LPCWSTR path)
{
    if (device::answer("CeDeleteFile"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL WINAPI CeRemoveDirectory(LPCWSTR path)
{
    if (device::answer("CeRemoveDirectory"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL WINAPI CeMoveFile(LPCWSTR from, LPCWSTR to)
{
    if (device::answer("CeMoveFile"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL WINAPI CeSetFileAttributes(LPCWSTR path, DWORD attributes)
{
    if (device::answer("CeSetFileAttributes"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL WINAPI CeSetFileTime(HANDLE file, const FILETIME* created, const FILETIME* accessed,
                          const FILETIME* written)
{
    if (device::answer("CeSetFileTime"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

HANDLE WINAPI CeCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                           DWORD creation, DWORD flags, HANDLE template_file)
{
    if (device::answer("CeCreateFile"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI CeCloseHandle(HANDLE file)
{
    if (device::answer("CeCloseHandle"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL WINAPI CeSetEndOfFile(HANDLE file)
{
    if (device::answer("CeSetEndOfFile"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

DWORD WINAPI CeGetFileSize(HANDLE file, LPDWORD high)
{
    if (device::answer("CeGetFileSize"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return INVALID_FILE_SIZE;
}

DWORD WINAPI CeSetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method)
{
    if (device::answer("CeSetFilePointer"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return INVALID_SET_FILE_POINTER;
}

BOOL WINAPI CeReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD done,
                       LPOVERLAPPED overlapped)
{
    if (device::answer("CeReadFile"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL WINAPI CeWriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD done,
                        LPOVERLAPPED overlapped)
{
    if (device::answer("CeWriteFile"))
        device::set_error(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

}
