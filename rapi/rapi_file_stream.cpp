#include "rapi/rapi_file_stream.h"

#include "rapi/rapi_binding.h"

void RapiFileRandomStream::setDeviceError(text_view fallback)
{
    setOsError(rapiFunctions.CeGetLastError(), fallback);
}

bool RapiFileRandomStream::open(const wchar_t* path, text_view modeString)
{
    if (deviceHandle != INVALID_HANDLE_VALUE || isClosed()) {
        setErrorText("Already opened.");
        return false;
    }
    mode = modeOf(modeString);
    DWORD access, share, creation;
    switch (mode) {
    case modeRead:
        access = GENERIC_READ;
        share = FILE_SHARE_READ;
        creation = OPEN_EXISTING;
        break;
    case modeReadWrite:
    case modeWrite:
        access = GENERIC_READ | GENERIC_WRITE;
        share = 0;
        creation = OPEN_ALWAYS;
        break;
    default:
        setErrorText("Illegal open mode.");
        return false;
    }
    HANDLE h = rapiFunctions.CeCreateFile(path, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL,
                                          nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        setDeviceError("Could not open that file.");
        return false;
    }
    deviceHandle = h;
    return true;
}

bool RapiFileRandomStream::closeStream()
{
    tlock_guard guard(operationLock);
    if (deviceHandle == INVALID_HANDLE_VALUE)
        return true;
    HANDLE h = deviceHandle;
    deviceHandle = INVALID_HANDLE_VALUE;
    if (!rapiFunctions.CeCloseHandle(h)) {
        setDeviceError("Error closing file.");
        return false;
    }
    return true;
}

int32_t RapiFileRandomStream::readBytes(void* buffer, int32_t count)
{
    if (count <= 0)
        return -1;
    DWORD n = 0;
    if (!rapiFunctions.CeReadFile(deviceHandle, buffer, DWORD(count), &n, nullptr)) {
        DWORD error = rapiFunctions.CeGetLastError();
        if (error == ERROR_BROKEN_PIPE)
            return -1;
        setOsError(error, "Error reading file.");
        return 0;
    }
    if (n > DWORD(count)) {
        setErrorText("Error reading file.");
        return 0;
    }
    return n > 0 ? int32_t(n) : -1;
}

bool RapiFileRandomStream::writeBytes(const void* buffer, int32_t count)
{
    const char* at = static_cast<const char*>(buffer);
    int32_t remaining = count;
    while (remaining > 0) {
        DWORD n = 0;
        if (!rapiFunctions.CeWriteFile(deviceHandle, at, DWORD(remaining), &n, nullptr)) {
            setDeviceError("Error writing file.");
            return false;
        }
        if (n == 0 || n > DWORD(remaining)) {
            // Success without progress would repeat for ever.
            setErrorText("Error writing file.");
            return false;
        }
        at += n;
        remaining -= int32_t(n);
    }
    return true;
}

int64_t RapiFileRandomStream::length()
{
    tlock_guard guard(operationLock);
    if (!checkAccess(true))
        return -1;
    DWORD high = 0;
    DWORD low = rapiFunctions.CeGetFileSize(deviceHandle, &high);
    if (low == INVALID_FILE_SIZE) {
        // A failed call answers the low half 0xFFFFFFFF with a device error;
        // that is no length of 4 GiB.
        DWORD error = rapiFunctions.CeGetLastError();
        if (error != NO_ERROR) {
            setOsError(error, "Could not get length");
            return -1;
        }
    }
    return int64_t((uint64_t(high) << 32) | low);
}

int64_t RapiFileRandomStream::getPosition()
{
    tlock_guard guard(operationLock);
    LONG high = 0;
    DWORD low = rapiFunctions.CeSetFilePointer(deviceHandle, 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER) {
        DWORD error = rapiFunctions.CeGetLastError();
        if (error != NO_ERROR) {
            setOsError(error, "Could not set length");
            return -1;
        }
    }
    return int64_t((uint64_t(uint32_t(high)) << 32) | low);
}

bool RapiFileRandomStream::setPosition(int64_t position)
{
    tlock_guard guard(operationLock);
    LONG high = LONG(uint64_t(position) >> 32);
    DWORD low = rapiFunctions.CeSetFilePointer(deviceHandle, LONG(uint32_t(uint64_t(position))), &high,
                                               FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER) {
        DWORD error = rapiFunctions.CeGetLastError();
        if (error != NO_ERROR) {
            setOsError(error, "Could not set position");
            return false;
        }
    }
    return true;
}

bool RapiFileRandomStream::setLength(int64_t n)
{
    tlock_guard guard(operationLock);
    if (!checkAccess(false))
        return false;
    int64_t p = getPosition();
    if (p < 0)
        return false;
    if (!setPosition(n))
        return false;
    bool done = rapiFunctions.CeSetEndOfFile(deviceHandle) != FALSE;
    if (p < n)
        setPosition(p);
    return done;
}
