/*
 * Binds the shared handle stream to a local file. open has beginOpen check the mode and pick the
 * flags, then keeps the handle that the raw calls use until takeHandle gives it up. For appending,
 * moveToEndOrClose follows a successful open.
 */
#include "files/file_stream.h"

#include "files/fs_calls.h"

bool FileRandomStream::open(text_view path, text_view modeString)
{
    open_flags flags;
    if (!beginOpen(fileHandle != INVALID_HANDLE_VALUE, modeString, flags))
        return false;
    HANDLE h = fs_create_file(path, flags.access, flags.share, flags.disposition, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        setLastOsError("Could not open file.");
        return false;
    }
    // Stored only once it is known to be good, so a failed attempt does not make beginOpen refuse
    // the next one as already opened.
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

bool FileRandomStream::flush()
{
    // closeStream takes the same lock, so the handle cannot be closed in the middle of a flush.
    tlock_guard guard(operationLock);
    if (!FlushFileBuffers(fileHandle)) {
        setLastOsError("Error flushing file.");
        return false;
    }
    return true;
}

BOOL FileRandomStream::rawRead(void* buffer, DWORD count, DWORD* done)
{
    return ReadFile(fileHandle, buffer, count, done, nullptr);
}

BOOL FileRandomStream::rawWrite(const void* buffer, DWORD count, DWORD* done)
{
    return writeFile(fileHandle, buffer, count, done, nullptr);
}

DWORD FileRandomStream::rawSetPointer(LONG low, LONG* high, DWORD method)
{
    return SetFilePointer(fileHandle, low, high, method);
}

HANDLE FileRandomStream::takeHandle()
{
    HANDLE h = fileHandle;
    fileHandle = INVALID_HANDLE_VALUE;
    return h;
}
