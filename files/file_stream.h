// A random-access stream over a local file, opened through the file-system
// call layer.
#pragma once
#include <windows.h>

#include "files/tstream.h"

class FileRandomStream : public trandom_stream {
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

    // Closes the handle under operationLock, so a transfer already past
    // checkAccess finishes on the handle it was given before the handle goes.
    bool closeStream() override;
    int32_t readBytes(void* buffer, int32_t count) override;
    bool writeBytes(const void* buffer, int32_t count) override;
    bool flush() override;
    // The file size; -1 on failure, also for a stream opened "w".
    int64_t length() override;
    bool isReadWrite() override { return mode == modeReadWrite; }
    bool setLength(int64_t length) override;
    int64_t getPosition() override;
    bool setPosition(int64_t position) override;

    HANDLE fileHandle = INVALID_HANDLE_VALUE;
    // The call writeBytes makes; tests put in one that misbehaves.
    BOOL(WINAPI* writeFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) = WriteFile;
};
