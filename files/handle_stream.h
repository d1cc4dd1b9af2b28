// A random stream over one file handle, whichever library serves the file:
// the open flags, the read and write loops, position, length and setLength,
// and close under the operation lock. A derived stream owns the handle and
// supplies the raw calls on it (the local file calls, or the device's).
#pragma once
#include <windows.h>

#include "files/tstream.h"

class thandle_random_stream : public trandom_stream {
public:
    struct open_flags {
        DWORD access;
        DWORD share;
        DWORD disposition;
    };

    // Closes the handle under operationLock, so a transfer already past
    // checkAccess finishes on the handle it was given before the handle goes.
    bool closeStream() override;
    // -1 at the end (a pipe whose writer is gone ends too); 0 with lastError
    // set on failure, also when the call reports more bytes than asked.
    int32_t readBytes(void* buffer, int32_t count) override;
    // Until every byte is written; a call that succeeds without progress (or
    // with more than asked) fails, as repeating it would spin for ever.
    bool writeBytes(const void* buffer, int32_t count) override;
    // The file size; -1 on failure, also for a stream opened "w". A failed
    // query answers 0xFFFFFFFF with an error code: that is no size of 4 GiB.
    int64_t length() override;
    bool isReadWrite() override { return mode == modeReadWrite; }
    bool setLength(int64_t length) override;
    int64_t getPosition() override;
    bool setPosition(int64_t position) override;

protected:
    thandle_random_stream() = default;

    // Sets mode from modeString and the flags it opens with ("rw" and "w"
    // create a missing file and never truncate). False with lastError set
    // when the stream was opened before (opened, or closed) or the mode is
    // none of "r", "rw", "w".
    bool beginOpen(bool opened, text_view modeString, open_flags& flags);

    // The raw calls on the stream's handle, behaving as ReadFile, WriteFile,
    // GetFileSize, SetFilePointer, SetEndOfFile and CloseHandle do.
    virtual BOOL rawRead(void* buffer, DWORD count, DWORD* done) = 0;
    virtual BOOL rawWrite(const void* buffer, DWORD count, DWORD* done) = 0;
    virtual DWORD rawFileSize(DWORD* high) = 0;
    virtual DWORD rawSetPointer(LONG low, LONG* high, DWORD method) = 0;
    virtual BOOL rawSetEnd() = 0;
    // The handle, which the stream no longer holds.
    virtual HANDLE takeHandle() = 0;
    virtual BOOL rawClose(HANDLE handle) = 0;
    // The code of the call that just failed.
    virtual DWORD rawErrorCode() = 0;
    // Before a call whose failure value is also a valid answer, where the
    // library can clear the code.
    virtual void clearRawErrorCode() {}

private:
    void setCallError(text_view fallback) { setOsError(rawErrorCode(), fallback); }
};
