// A random-access stream over a file on the docked device, through the
// device library's file calls.
#pragma once
#include <windows.h>

#include "files/handle_stream.h"

class RapiFileRandomStream : public thandle_random_stream {
public:
    RapiFileRandomStream() = default;

    // Mode "r", "rw" or "w" ("rw" and "w" create a missing file); false with
    // lastError set when opened before, for another mode, or when the device
    // refuses the file. A null path names nothing: it fails as a missing file
    // does. The device library must be loaded.
    bool open(const wchar_t* path, text_view modeString);

    bool flush() override { return true; }

    HANDLE deviceHandle = INVALID_HANDLE_VALUE;

protected:
    BOOL rawRead(void* buffer, DWORD count, DWORD* done) override;
    BOOL rawWrite(const void* buffer, DWORD count, DWORD* done) override;
    DWORD rawFileSize(DWORD* high) override;
    DWORD rawSetPointer(LONG low, LONG* high, DWORD method) override;
    BOOL rawSetEnd() override;
    HANDLE takeHandle() override;
    BOOL rawClose(HANDLE handle) override;
    DWORD rawErrorCode() override;
};
