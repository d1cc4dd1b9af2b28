/*
 * Turns the settings into DCB fields and time-outs without touching a device. The DCB's flag bits
 * are changed as one 32-bit word, so bits outside the masks keep the driver's values.
 */
#include "serial/serial_settings.h"

#include <cstring>

namespace {
// The flag word follows DCBlength and BaudRate.
constexpr size_t flag_word_offset = 2 * sizeof(DWORD);
// The flags fill the one DWORD at offset 8, so wReserved must start at 12.
static_assert(offsetof(DCB, wReserved) == flag_word_offset + sizeof(DWORD), "DCB layout");
} // namespace

uint32_t dcb_flag_word(const DCB& dcb)
{
    uint32_t word;
    std::memcpy(&word, reinterpret_cast<const char*>(&dcb) + flag_word_offset, sizeof word);
    return word;
}

void set_dcb_flag_word(DCB& dcb, uint32_t word)
{
    std::memcpy(reinterpret_cast<char*>(&dcb) + flag_word_offset, &word, sizeof word);
}

void normalise_settings(serial_settings& settings)
{
    if (settings.baudRate == 0)
        settings.baudRate = 9600;
}

void apply_line_settings(DCB& dcb, const serial_settings& settings)
{
    dcb.BaudRate = settings.baudRate == 0 ? 9600 : static_cast<DWORD>(settings.baudRate);
    dcb.ByteSize = settings.dataBits;
    // Odd, even, mark and space are the DCB's values 1 to 4.
    dcb.Parity = settings.parity >= 1 && settings.parity <= 4 ? static_cast<BYTE>(settings.parity)
                                                              : NOPARITY;
    if (settings.stopBits == 1)
        dcb.StopBits = ONESTOPBIT;
    else if (settings.stopBits == 2)
        dcb.StopBits = TWOSTOPBITS;
    // A driver word of 0x1011 becomes 0x2005: bit 0 stays, DTR and plain RTS enable go, CTS flow
    // and RTS handshake come.
    set_dcb_flag_word(dcb, (dcb_flag_word(dcb) & ~open_cleared_flags) | open_set_flags);
}

void apply_flow_control(DCB& dcb, int32_t flags)
{
    uint32_t word = dcb_flag_word(dcb);
    if (flags == -1) {
        // The open default on its own: -1 has every bit set, and the single
        // flags must not be read into it.
        set_dcb_flag_word(dcb, (word & ~0x13F8u) | 0x2004u);
        return;
    }
    if (flags & 1) {
        // RTS control is a two-bit field, so 0x1000 (enable) must go when 0x2000 (handshake) is
        // set. Flags 3 turn 0x1001 into 0x2005 here and into 0x2305 below.
        word = (word & ~0x1000u) | 0x2004u;
        if (flags & 4)
            word = (word & ~0x20u) | 0x18u;
    } else {
        word = (word & ~0x2004u) | 0x1000u;
    }
    if (flags & 2) {
        word |= 0x300u;
        dcb.XonLim = 4;
        dcb.XoffLim = 4;
    } else {
        word &= ~0x300u;
        dcb.XonLim = 0;
        dcb.XoffLim = 0;
    }
    set_dcb_flag_word(dcb, word);
}

void apply_port_timeouts(COMMTIMEOUTS& timeouts)
{
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    // This constant alone bounds a read, whatever its size; with the multiplier and the constant
    // both 0 there would be no total time-out.
    timeouts.ReadTotalTimeoutConstant = 10;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 1;
}

bool append_port_name(tutf_buffer& text, int32_t number)
{
    // Number 3 gives COM3:. The first append that fails stops the rest, so the text may keep a
    // part of the name.
    return text.append_text("COM") && text.append_number(number) && text.append_text(":");
}
