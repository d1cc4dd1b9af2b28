// A random-access stream over a local file, opened through the file-system
// call layer.
#pragma once
#include <windows.h>

#include "files/handle_stream.h"

class FileRandomStream : public thandle_random_stream {
public:
    FileRandomStream() = default;

    // Mode "r", "rw" or "w"; "rw" and "w" create a missing file and never
    // truncate. False with lastError set when the stream was opened before,
    // the mode is not one of these, or the file cannot be opened.
    bool open(text_view path, text_view modeString);
    // Moves the position to the end of the file, for appending. When the
    // length or the move fails the stream is closed and the result is false,
    // with the failure's error kept: an append must never write over the
    // start of the file.
    bool moveToEndOrClose();

    bool flush() override;

    HANDLE fileHandle = INVALID_HANDLE_VALUE;
    // The call writeBytes makes; tests put in one that misbehaves.
    BOOL(WINAPI* writeFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) = WriteFile;

protected:
    BOOL rawRead(void* buffer, DWORD count, DWORD* done) override;
    BOOL rawWrite(const void* buffer, DWORD count, DWORD* done) override;
    DWORD rawFileSize(DWORD* high) override { return GetFileSize(fileHandle, high); }
    DWORD rawSetPointer(LONG low, LONG* high, DWORD method) override;
    BOOL rawSetEnd() override { return SetEndOfFile(fileHandle); }
    HANDLE takeHandle() override;
    BOOL rawClose(HANDLE handle) override { return CloseHandle(handle); }
    DWORD rawErrorCode() override { return GetLastError(); }
    void clearRawErrorCode() override { SetLastError(NO_ERROR); }
};
