// A serial (COM) port of the desktop and the byte stream through which it
// is read and written. The port owns the device handle and its open/closed
// state; the stream is made on first use and reused. The two hold each
// other through paired links, so the link collector frees a pair that
// nothing else refers to.
#pragma once
#include <cstdint>
#include <windows.h>

#include "core/terror.h"
#include "core/tmonitor.h"
#include "core/tref_object.h"
#include "core/twin32.h"
#include "serial/port_lock.h"
#include "serial/serial_settings.h"

class spStream;

// The device calls of a port's stream; tests put in stand-ins.
struct serial_calls {
    decltype(&ReadFile) read_file;
    decltype(&WriteFile) write_file;
    decltype(&ClearCommError) clear_comm_error;
};
// The real functions.
const serial_calls& serial_system_calls();

class tserial_port : public tref_object, public terrorable {
public:
    tserial_port();
    ~tserial_port() override;

    // Opens the device and configures time-outs, line and flow control;
    // false with lastError set when the device cannot be opened or configured.
    bool open(serial_settings& settings);
    // True when the new settings were applied; false on a port that is not
    // open or when the driver refuses them (no error recorded).
    bool setFlowControl(int32_t flags);
    // PurgeComm with the flags; true on a port that is not open.
    bool purge(int32_t flags);
    // Closes the device once; later calls do nothing.
    void closePort();
    // The port's stream with a reference for the caller; null with
    // lastError "Port not connected." when the port was closed before a
    // stream was made.
    spStream* getStream();

    // Whether closePort ran since the last open.
    bool is_closed();
    // Error records are replaced and taken under errorLock: a failing reader
    // and writer never release one record twice.
    void record_error(terror* error);
    void record_os_error(DWORD code, const char* message);
    terror* take_last_error();

    // Holds the port's current stream, once there is one.
    tref_link streamLink;
    // Guards closed and the making of the stream.
    tmonitor stateMonitor;
    HANDLE portHandle = INVALID_HANDLE_VALUE;
    // Serialises every Win32 call on portHandle.
    tport_lock ioLock;
    // The stream's reads and writes go through these.
    const serial_calls* calls = &serial_system_calls();
    tcritical_section errorLock;

private:
    bool closed_ = false;
};

// Replaces the terrorable's record under the lock; the old record is
// released after the lock is left. Takes over the caller's reference.
void record_error_locked(terrorable* object, tcritical_section& lock, terror* error);
terror* take_error_locked(terrorable* object, tcritical_section& lock);
