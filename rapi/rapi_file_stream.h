// A random-access stream over a file on the docked device, through the
// device library's file calls.
#pragma once
#include <windows.h>

#include "files/tstream.h"

class RapiFileRandomStream : public trandom_stream {
public:
    RapiFileRandomStream() = default;

    // Mode "r", "rw" or "w" ("rw" and "w" create a missing file); false with
    // lastError set when opened before, for another mode, or when the device
    // refuses the file. The device library must be loaded.
    bool open(const wchar_t* path, text_view modeString);

    // Under operationLock, as every other operation: a transfer that passed
    // checkAccess finishes on its handle before the handle is closed.
    bool closeStream() override;
    int32_t readBytes(void* buffer, int32_t count) override;
    bool writeBytes(const void* buffer, int32_t count) override;
    bool flush() override { return true; }
    // The file's size; -1 on failure (also for a stream opened "w").
    int64_t length() override;
    bool isReadWrite() override { return mode == modeReadWrite; }
    bool setLength(int64_t length) override;
    int64_t getPosition() override;
    bool setPosition(int64_t position) override;

    HANDLE deviceHandle = INVALID_HANDLE_VALUE;

private:
    // lastError from the device's code for the call that just failed.
    void setDeviceError(text_view fallback);
};
