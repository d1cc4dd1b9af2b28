#include "files/file_stream.h"

#include "files/fs_calls.h"

bool FileRandomStream::open(text_view path, text_view modeString)
{
    if (fileHandle != INVALID_HANDLE_VALUE || isClosed()) {
        setErrorText("Already opened.");
        return false;
    }
    mode = modeOf(modeString);
    DWORD access, share, disposition;
    switch (mode) {
    case modeRead:
        access = GENERIC_READ;
        share = FILE_SHARE_READ;
        disposition = OPEN_EXISTING;
        break;
    case modeReadWrite:
    case modeWrite:
        access = GENERIC_READ | GENERIC_WRITE;
        share = 0;
        disposition = OPEN_ALWAYS;
        break;
    default:
        setErrorText("Illegal open mode.");
        return false;
    }
    HANDLE h = fs_create_file(path, access, share, disposition, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        setLastOsError("Could not open file.");
        return false;
    }
    fileHandle = h;
    return true;
}

bool FileRandomStream::moveToEndOrClose()
{
    int64_t end = length();
    if (end >= 0 && setPosition(end))
        return true;
    // close records nothing once the handle closes cleanly, so the reason stays.
    terror* reason = takeError();
    close();
    setError(reason);
    return false;
}

bool FileRandomStream::closeStream()
{
    tlock_guard guard(operationLock);
    if (fileHandle == INVALID_HANDLE_VALUE)
        return true;
    HANDLE h = fileHandle;
    fileHandle = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) {
        setLastOsError("Error closing file.");
        return false;
    }
    return true;
}

int32_t FileRandomStream::readBytes(void* buffer, int32_t count)
{
    if (count <= 0)
        return -1;
    DWORD n = 0;
    if (!ReadFile(fileHandle, buffer, DWORD(count), &n, nullptr)) {
        DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE)
            return -1;
        setOsError(error, "Error reading file.");
        return 0;
    }
    return n > 0 ? int32_t(n) : -1;
}

bool FileRandomStream::writeBytes(const void* buffer, int32_t count)
{
    const char* at = static_cast<const char*>(buffer);
    int32_t remaining = count;
    while (remaining > 0) {
        DWORD n = 0;
        if (!writeFile(fileHandle, at, DWORD(remaining), &n, nullptr)) {
            setLastOsError("Error writing file.");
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

bool FileRandomStream::flush()
{
    tlock_guard guard(operationLock);
    if (!FlushFileBuffers(fileHandle)) {
        setLastOsError("Error flushing file.");
        return false;
    }
    return true;
}

int64_t FileRandomStream::length()
{
    tlock_guard guard(operationLock);
    if (!checkAccess(true))
        return -1;
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(fileHandle, &high);
    if (low == INVALID_FILE_SIZE) {
        DWORD error = GetLastError();
        if (error != NO_ERROR) {
            setOsError(error, "Could not get length");
            return -1;
        }
    }
    return int64_t((uint64_t(high) << 32) | low);
}

int64_t FileRandomStream::getPosition()
{
    tlock_guard guard(operationLock);
    LONG high = 0;
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(fileHandle, 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER) {
        DWORD error = GetLastError();
        if (error != NO_ERROR) {
            setOsError(error, "Could not set length");
            return -1;
        }
    }
    return int64_t((uint64_t(uint32_t(high)) << 32) | low);
}

bool FileRandomStream::setPosition(int64_t position)
{
    tlock_guard guard(operationLock);
    LONG high = LONG(uint64_t(position) >> 32);
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(fileHandle, LONG(uint32_t(uint64_t(position))), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER) {
        DWORD error = GetLastError();
        if (error != NO_ERROR) {
            setOsError(error, "Could not set position");
            return false;
        }
    }
    return true;
}

bool FileRandomStream::setLength(int64_t n)
{
    tlock_guard guard(operationLock);
    if (!checkAccess(false))
        return false;
    int64_t p = getPosition();
    if (p < 0)
        return false;
    if (!setPosition(n))
        return false;
    bool done = SetEndOfFile(fileHandle) != FALSE;
    if (p < n)
        setPosition(p);
    return done;
}
