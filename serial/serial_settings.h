// The settings a serial port is opened with, and the pure rules that turn
// them into the driver's DCB and time-outs, kept apart from the device so
// that tests check every bit without a port.
#pragma once
#include <cstdint>
#include <windows.h>

#include "core/tbuffer.h"

struct serial_settings {
    // The device name as UTF-8, for example COM1:.
    tutf_buffer portName;
    // Bits per second; 0 means 9600 and is replaced by it.
    int32_t baudRate = 0;
    // 1 odd, 2 even, 3 mark, 4 space; anything else no parity.
    int32_t parity = 0;
    // Passed to the driver unchanged.
    uint8_t dataBits = 8;
    // 1 one stop bit, 2 two; anything else keeps the driver's setting.
    int32_t stopBits = 0;
    // Flags as for setFlowControl, or -1 for the open default.
    int32_t flowControl = -1;
    bool purgeOnOpen = false;
};

// The DCB's flag word (fBinary is bit 0) as one value, and back.
uint32_t dcb_flag_word(const DCB& dcb);
void set_dcb_flag_word(DCB& dcb, uint32_t word);

// The flag bits open clears and sets: CTS output flow and RTS handshake on;
// DSR flow, DSR sensitivity, continue-on-XOFF, XON/XOFF, null stripping and
// abort-on-error off; DTR disabled.
constexpr uint32_t open_cleared_flags = 0x5BF8;
constexpr uint32_t open_set_flags = 0x2004;

// Replaces a 0 baud rate by 9600 in the record.
void normalise_settings(serial_settings& settings);
// Speed, byte size, parity, stop bits and flag bits of open, on a DCB read
// from the driver; what the settings do not name keeps the driver's value.
void apply_line_settings(DCB& dcb, const serial_settings& settings);
// The flow-control flags (1 RTS/CTS, 2 XON/XOFF, 4 with 1 also DTR/DSR;
// -1 the open default) applied to a DCB read from the driver.
void apply_flow_control(DCB& dcb, int32_t flags);
// The time-outs of an open port: a read returns after at most 10 ms, with
// or without data; a write may stop after 1 ms having written part.
void apply_port_timeouts(COMMTIMEOUTS& timeouts);

// "COM<number>:" for any number, appended to the text; false when out of memory.
bool append_port_name(tutf_buffer& text, int32_t number);
