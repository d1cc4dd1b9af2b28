/*
 * Opens, configures and closes the device and makes the stream that shares it. open sets the
 * device up through a local handle, publishes it under ioLock and only then clears closed_ under
 * stateMonitor. closePort goes the other way, flag first and handle second. Neither holds the two
 * locks together, so a slow device call does not block is_closed or getStream.
 */
#include "serial/serial_port.h"

#include <new>

#include "files/fs_calls.h"
#include "serial/sp_stream.h"

const serial_calls& serial_system_calls()
{
    static const serial_calls calls = {ReadFile, WriteFile, ClearCommError};
    return calls;
}

void record_error_locked(terrorable* object, tcritical_section& lock, terror* error)
{
    terror* old;
    {
        tsection_guard guard(lock);
        old = object->lastError;
        object->lastError = error;
    }
    release(old);
}

terror* take_error_locked(terrorable* object, tcritical_section& lock)
{
    tsection_guard guard(lock);
    terror* error = object->lastError;
    // The object's reference passes to the caller, who must release it.
    object->lastError = nullptr;
    return error;
}

tserial_port::tserial_port() = default;

tserial_port::~tserial_port()
{
    // The pair is being destroyed; the link no longer counts for anyone.
    unregister_link(&streamLink);
    if (portHandle != INVALID_HANDLE_VALUE)
        CloseHandle(portHandle);
}

void tserial_port::record_error(terror* error)
{
    record_error_locked(this, errorLock, error);
}

void tserial_port::record_os_error(DWORD code, const char* message)
{
    record_error(new terror(os_error_text(code, message)));
}

terror* tserial_port::take_last_error()
{
    return take_error_locked(this, errorLock);
}

bool tserial_port::is_closed()
{
    tmonitor_guard guard(stateMonitor);
    return closed_;
}

bool tserial_port::open(serial_settings& settings)
{
    normalise_settings(settings);
    thandle device(fs_create_file(text_view(settings.portName.text(), static_cast<int32_t>(settings.portName.length())),
                                  GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!device.valid()) {
        record_os_error(GetLastError(), "Can't open serial port!");
        return false;
    }
    COMMTIMEOUTS timeouts = {};
    GetCommTimeouts(device.get(), &timeouts);
    apply_port_timeouts(timeouts);
    SetCommTimeouts(device.get(), &timeouts);

    DCB dcb = {};
    dcb.DCBlength = 28;
    GetCommState(device.get(), &dcb);
    apply_line_settings(dcb, settings);
    if (!SetCommState(device.get(), &dcb)) {
        // Read before the reset, because closing the handle may change the thread's last error.
        DWORD code = GetLastError();
        device.reset();
        record_os_error(code, "Can't open serial port!");
        return false;
    }

    {
        tport_guard guard(ioLock);
        portHandle = device.release();
    }
    if (settings.flowControl != -1)
        setFlowControl(settings.flowControl);
    if (settings.purgeOnOpen)
        purge(-1);

    tmonitor_guard guard(stateMonitor);
    // closed_ starts out false, so only an open after closePort changes it and wakes the waiters;
    // portHandle is already set by then.
    if (closed_) {
        closed_ = false;
        stateMonitor.notify_all();
    }
    return true;
}

bool tserial_port::setFlowControl(int32_t flags)
{
    tport_guard guard(ioLock);
    if (portHandle == INVALID_HANDLE_VALUE)
        return false;
    DCB dcb = {};
    dcb.DCBlength = 28;
    if (!GetCommState(portHandle, &dcb))
        return false;
    apply_flow_control(dcb, flags);
    return SetCommState(portHandle, &dcb) != 0;
}

bool tserial_port::purge(int32_t flags)
{
    DWORD code;
    {
        tport_guard guard(ioLock);
        if (portHandle == INVALID_HANDLE_VALUE)
            return true;
        if (PurgeComm(portHandle, static_cast<DWORD>(flags)))
            return true;
        // Fetched before the guard leaves the lock, whose calls could change it; recorded
        // afterwards, outside ioLock.
        code = GetLastError();
    }
    record_os_error(code, "Error purging serial port.");
    return false;
}

void tserial_port::closePort()
{
    {
        tmonitor_guard guard(stateMonitor);
        if (closed_)
            return;
        // Only the caller that flips the flag closes the device. A second caller returns at once,
        // perhaps while the first still waits for ioLock.
        closed_ = true;
        stateMonitor.notify_all();
    }
    // Never with stateMonitor held: a reader holds ioLock for one slice.
    tport_guard guard(ioLock);
    if (portHandle != INVALID_HANDLE_VALUE) {
        CloseHandle(portHandle);
        // Cleared under the same guard as the close: the system may give the old value to another
        // file, and the next slice of a read or write must not use it.
        portHandle = INVALID_HANDLE_VALUE;
    }
}


spStream* tserial_port::getStream()
{
    // Check and make in one step under the monitor: two threads making
    // their first read and write at once share one stream.
    tmonitor_guard guard(stateMonitor);
    tref_object* held = streamLink.held;
    // Tried before closed_, so a port closed after its stream was made still returns that stream.
    if (add_ref_if_alive(held))
        return static_cast<spStream*>(held);
    if (closed_) {
        record_error(new terror(text_view("Port not connected.")));
        return nullptr;
    }
    spStream* stream = new (std::nothrow) spStream(this);
    if (!stream) {
        record_error(new terror(text_view("Port not connected.")));
        return nullptr;
    }
    register_link(&stream->portLink);
    register_link(&streamLink);
    // The stream's constructor keeps only ioLock; port() reads the link paired here. After a first
    // call the stream counts two references, the caller's and the port's.
    pair_links(&streamLink, this, &stream->portLink, stream);
    return stream;
}
