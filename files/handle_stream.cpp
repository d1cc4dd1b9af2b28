/*
 * Runs a stream over a handle that the derived class holds, reaching it through the raw virtual
 * calls. beginOpen comes first, reads and writes then advance the handle's one file position, and
 * closeStream takes the handle away. Closing, seeking and the length calls share operationLock.
 * setLength calls getPosition and setPosition while holding it, so the lock must allow the same
 * thread in again.
 */
#include "files/handle_stream.h"

bool thandle_random_stream::beginOpen(bool opened, text_view modeString, open_flags& flags)
{
    if (opened || isClosed()) {
        setErrorText("Already opened.");
        return false;
    }
    mode = modeOf(modeString);
    switch (mode) {
    case modeRead:
        // A reader lets other readers in, while the writing modes below share nothing, so the file
        // cannot be opened a second time during writing.
        flags = {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING};
        return true;
    case modeReadWrite:
    case modeWrite:
        flags = {GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS};
        return true;
    default:
        setErrorText("Illegal open mode.");
        return false;
    }
}

bool thandle_random_stream::closeStream()
{
    tlock_guard guard(operationLock);
    // The stream lets go of the handle before closing it, so a second close finds none and
    // succeeds, and a failed close is not repeated.
    HANDLE h = takeHandle();
    if (h == INVALID_HANDLE_VALUE)
        return true;
    if (!rawClose(h)) {
        setCallError("Error closing file.");
        return false;
    }
    return true;
}

int32_t thandle_random_stream::readBytes(void* buffer, int32_t count)
{
    if (count <= 0)
        return -1;
    DWORD n = 0;
    if (!rawRead(buffer, DWORD(count), &n)) {
        DWORD error = rawErrorCode();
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

bool thandle_random_stream::writeBytes(const void* buffer, int32_t count)
{
    const char* at = static_cast<const char*>(buffer);
    int32_t remaining = count;
    while (remaining > 0) {
        DWORD n = 0;
        if (!rawWrite(at, DWORD(remaining), &n)) {
            setCallError("Error writing file.");
            return false;
        }
        if (n == 0 || n > DWORD(remaining)) {
            setErrorText("Error writing file.");
            return false;
        }
        // A short write goes on with the rest: if 6 of 10 bytes were taken, the next round offers
        // 4.
        at += n;
        remaining -= int32_t(n);
    }
    return true;
}

int64_t thandle_random_stream::length()
{
    tlock_guard guard(operationLock);
    if (!checkAccess(true))
        return -1;
    DWORD high = 0;
    clearRawErrorCode();
    DWORD low = rawFileSize(&high);
    // This value is also a valid low half: with high at 1 the size is 8589934591 bytes. Only the
    // error code, cleared before the call, tells the two apart.
    if (low == INVALID_FILE_SIZE) {
        DWORD error = rawErrorCode();
        if (error != NO_ERROR) {
            setOsError(error, "Could not get length");
            return -1;
        }
    }
    return int64_t((uint64_t(high) << 32) | low);
}

int64_t thandle_random_stream::getPosition()
{
    tlock_guard guard(operationLock);
    LONG high = 0;
    clearRawErrorCode();
    DWORD low = rawSetPointer(0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER) {
        DWORD error = rawErrorCode();
        if (error != NO_ERROR) {
            setOsError(error, "Could not set length");
            return -1;
        }
    }
    return int64_t((uint64_t(uint32_t(high)) << 32) | low);
}

bool thandle_random_stream::setPosition(int64_t position)
{
    tlock_guard guard(operationLock);
    // Position 5368709120 splits into high 1 and low 0x40000000. As high is passed too, a low half
    // with its top bit set is not taken as negative.
    LONG high = LONG(uint64_t(position) >> 32);
    clearRawErrorCode();
    DWORD low = rawSetPointer(LONG(uint32_t(uint64_t(position))), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER) {
        DWORD error = rawErrorCode();
        if (error != NO_ERROR) {
            setOsError(error, "Could not set position");
            return false;
        }
    }
    return true;
}

bool thandle_random_stream::setLength(int64_t n)
{
    tlock_guard guard(operationLock);
    if (!checkAccess(false))
        return false;
    int64_t p = getPosition();
    if (p < 0)
        return false;
    if (!setPosition(n))
        return false;
    bool done = rawSetEnd() != FALSE;
    // Recorded before the position goes back, so the caller hears why.
    if (!done)
        setOsError(rawErrorCode(), "Could not set length");
    // Setting the end moved the position to n. From 10 with n at 40 it goes back to 10; from 100
    // it stays at 40, the new end.
    if (p < n)
        setPosition(p);
    return done;
}
