/*
 * Supplies the raw device calls beneath a random-access stream whose general logic sits in its
 * base class. Opening turns the mode into access, share and disposition flags and stores the
 * resulting handle, which the read, write, size, pointer and end-of-file calls then share. Closing
 * is split in two: one method gives up the stored handle and another closes the handle it is
 * given. None of these calls checks that the device library is loaded, so that must be settled
 * before a stream is opened.
 */
#include "rapi/rapi_file_stream.h"

#include "rapi/rapi_binding.h"

bool RapiFileRandomStream::open(const wchar_t* path, text_view modeString)
{
    open_flags flags;
    if (!beginOpen(deviceHandle != INVALID_HANDLE_VALUE, modeString, flags))
        return false;
    if (!path) {
        // No device call has run at this point, so the error code is supplied by hand.
        setOsError(ERROR_FILE_NOT_FOUND, "Could not open that file.");
        return false;
    }
    HANDLE h = rapiFunctions.CeCreateFile(path, flags.access, flags.share, nullptr, flags.disposition,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        setOsError(rawErrorCode(), "Could not open that file.");
        return false;
    }
    deviceHandle = h;
    return true;
}

BOOL RapiFileRandomStream::rawRead(void* buffer, DWORD count, DWORD* done)
{
    return rapiFunctions.CeReadFile(deviceHandle, buffer, count, done, nullptr);
}

BOOL RapiFileRandomStream::rawWrite(const void* buffer, DWORD count, DWORD* done)
{
    return rapiFunctions.CeWriteFile(deviceHandle, buffer, count, done, nullptr);
}

DWORD RapiFileRandomStream::rawFileSize(DWORD* high)
{
    return rapiFunctions.CeGetFileSize(deviceHandle, high);
}

DWORD RapiFileRandomStream::rawSetPointer(LONG low, LONG* high, DWORD method)
{
    return rapiFunctions.CeSetFilePointer(deviceHandle, low, high, method);
}

BOOL RapiFileRandomStream::rawSetEnd()
{
    return rapiFunctions.CeSetEndOfFile(deviceHandle);
}

HANDLE RapiFileRandomStream::takeHandle()
{
    HANDLE h = deviceHandle;
    // Emptying the field before the handle is closed keeps a second close from reaching the same
    // handle.
    deviceHandle = INVALID_HANDLE_VALUE;
    return h;
}

BOOL RapiFileRandomStream::rawClose(HANDLE handle)
{
    return rapiFunctions.CeCloseHandle(handle);
}

DWORD RapiFileRandomStream::rawErrorCode()
{
    return rapiFunctions.CeGetLastError();
}
