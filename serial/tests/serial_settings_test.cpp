// The DCB and time-out rules of a serial port, checked field by field
// through the DCB's own bit fields rather than through the masks.
#include <gtest/gtest.h>

#include "serial/serial_settings.h"

namespace {

// Builds a starting DCB whose members hold values unlike the usual defaults, so a test can tell a
// member the code wrote from one it left alone. For example, a parity of 0 must turn MARKPARITY
// into NOPARITY, while an unknown stop bit code must leave ONE5STOPBITS standing.
DCB dcb_with_word(uint32_t word)
{
    DCB dcb = {};
    dcb.DCBlength = 28;
    dcb.BaudRate = 4800;
    dcb.ByteSize = 7;
    dcb.Parity = MARKPARITY;
    dcb.StopBits = ONE5STOPBITS;
    // The two limits differ from each other and from the 0 and 4 that flow control writes, so a
    // kept limit can't pass for a written one, nor one limit for the other.
    dcb.XonLim = 77;
    dcb.XoffLim = 99;
    set_dcb_flag_word(dcb, word);
    return dcb;
}

// The flag fields as one record, so a failure names the field.
struct flag_fields {
    unsigned binary, parity, cts, dsr, dtr, dsr_sensitivity, tx_continue, out_x, in_x, error_char,
        null_strip, rts, abort;
    // EXPECT_EQ compares through this operator. A field left out here would let a wrong value pass
    // unnoticed.
    bool operator==(const flag_fields& o) const
    {
        return binary == o.binary && parity == o.parity && cts == o.cts && dsr == o.dsr && dtr == o.dtr &&
               dsr_sensitivity == o.dsr_sensitivity && tx_continue == o.tx_continue &&
               out_x == o.out_x && in_x == o.in_x && error_char == o.error_char &&
               null_strip == o.null_strip && rts == o.rts && abort == o.abort;
    }
};

// gtest finds this operator through the argument's namespace and prints both records with it when
// EXPECT_EQ fails.
std::ostream& operator<<(std::ostream& os, const flag_fields& f)
{
    return os << "binary " << f.binary << " parity " << f.parity << " cts " << f.cts << " dsr " << f.dsr
              << " dtr " << f.dtr << " dsrSens " << f.dsr_sensitivity << " txCont " << f.tx_continue
              << " outX " << f.out_x << " inX " << f.in_x << " errChar " << f.error_char << " null "
              << f.null_strip << " rts " << f.rts << " abort " << f.abort;
}

flag_fields fields_of(const DCB& d)
{
    // The values go in by position, so their order must match the declaration of flag_fields. Two
    // swapped entries would still compile and put the wrong name on a failure.
    return {d.fBinary, d.fParity,  d.fOutxCtsFlow, d.fOutxDsrFlow, d.fDtrControl, d.fDsrSensitivity,
            d.fTXContinueOnXoff, d.fOutX, d.fInX, d.fErrorChar, d.fNull, d.fRtsControl, d.fAbortOnError};
}

// Every field set (two-bit fields at their largest legal value but one) and none.
const uint32_t all_set = 0x7FFF & ~0x20u & ~0x2000u; // DTR 1, RTS 1
// The words start the fields from clear, from set (0x5FDF), and from clear with only bits 15 to 31
// set. The last shows whether a rule that rewrites the word keeps the bits above the fields.
const uint32_t start_words[] = {0, all_set, 0xFFFF8000u};

TEST(SerialSettings, FlagWordIsTheBitFieldsOfTheDcb)
{
    DCB dcb = {};
    dcb.fOutxCtsFlow = 1;
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    // CTS is bit 2, giving 0x4, and the RTS field starts at bit 12, so RTS_CONTROL_HANDSHAKE (2)
    // gives 0x2000.
    EXPECT_EQ(0x2004u, dcb_flag_word(dcb));
    // Setting the word replaces it whole: CTS, set above, must go. BaudRate lies just before the
    // flags in the DCB and must not be hit.
    set_dcb_flag_word(dcb, 0x1);
    EXPECT_EQ(1u, dcb.fBinary);
    EXPECT_EQ(0u, dcb.fOutxCtsFlow);
    EXPECT_EQ(0u, dcb.BaudRate);
}

TEST(SerialSettings, LineSettingsOfOpen)
{
    // Stop codes 1 and 2 select a value; 3, 0 and -1 leave the ONE5STOPBITS from dcb_with_word.
    // Parity codes outside 0 to 4 give NOPARITY. 0x101 is there because its low byte is 1, which
    // would come out as ODDPARITY if the code were cut to a byte before the check.
    struct row {
        int32_t baud, parity, stop;
        uint8_t data_bits;
        DWORD want_baud;
        BYTE want_parity, want_stop;
    } rows[] = {
        {0, 0, 1, 8, 9600, NOPARITY, ONESTOPBIT},
        {115200, 1, 2, 7, 115200, ODDPARITY, TWOSTOPBITS},
        {19200, 2, 3, 8, 19200, EVENPARITY, ONE5STOPBITS},   // 3 keeps the driver's value
        {300, 3, 0, 5, 300, MARKPARITY, ONE5STOPBITS},
        {1200, 4, -1, 6, 1200, SPACEPARITY, ONE5STOPBITS},
        {2400, 5, 1, 8, 2400, NOPARITY, ONESTOPBIT},
        {2400, -1, 1, 8, 2400, NOPARITY, ONESTOPBIT},
        {2400, 0x101, 1, 8, 2400, NOPARITY, ONESTOPBIT},     // no truncation to a small code
    };
    for (const row& r : rows) {
        for (uint32_t word : start_words) {
            serial_settings s;
            s.baudRate = r.baud;
            s.parity = r.parity;
            s.stopBits = r.stop;
            s.dataBits = r.data_bits;
            DCB dcb = dcb_with_word(word);
            DCB before = dcb;
            apply_line_settings(dcb, s);
            // std::hex stays in force for whatever follows it in the message, so the word comes
            // last and the other numbers print in decimal.
            SCOPED_TRACE(testing::Message() << "baud " << r.baud << " parity " << r.parity << " stop "
                                            << r.stop << " word " << std::hex << word);
            EXPECT_EQ(r.want_baud, dcb.BaudRate);
            EXPECT_EQ(r.data_bits, dcb.ByteSize);
            EXPECT_EQ(r.want_parity, dcb.Parity);
            EXPECT_EQ(r.want_stop, dcb.StopBits);
            // Expectations start from the fields before the call, so binary, parity and
            // error_char, which are not overwritten below, are required to stay as they were.
            flag_fields want = fields_of(before);
            want.cts = 1;
            want.dsr = 0;
            want.dtr = DTR_CONTROL_DISABLE;
            want.dsr_sensitivity = 0;
            want.tx_continue = 0;
            want.out_x = 0;
            want.in_x = 0;
            want.null_strip = 0;
            want.rts = RTS_CONTROL_HANDSHAKE;
            want.abort = 0;
            EXPECT_EQ(want, fields_of(dcb));
            // The bits above the fields and the other members stay.
            EXPECT_EQ(word & 0xFFFF8000u, dcb_flag_word(dcb) & 0xFFFF8000u);
            EXPECT_EQ(77, dcb.XonLim);
            EXPECT_EQ(99, dcb.XoffLim);
        }
    }
}

TEST(SerialSettings, ZeroBaudRateIsReplacedInTheRecord)
{
    serial_settings s;
    // This changes the record itself. The row with baud 0 above reaches 9600 in the DCB without
    // this call, so the two replacements are checked separately.
    normalise_settings(s);
    EXPECT_EQ(9600, s.baudRate);
    s.baudRate = 57600;
    normalise_settings(s);
    EXPECT_EQ(57600, s.baudRate);
}

TEST(SerialSettings, FlowControlFlags)
{
    // Each row: the flags and what they make of the fields; -2 keeps the
    // field as it was.
    const int keep = -2;
    struct row {
        int32_t flags;
        // Bit 1 turns on CTS with RTS handshake, bit 2 turns on XON/XOFF in both directions, and
        // bit 4 adds DSR and DTR only together with bit 1. Hence 5 sets dsr to 1, while 6 leaves
        // dsr and dtr alone and acts like 2.
        int cts, rts, dsr, dtr, dsr_sensitivity, tx_continue, out_x, in_x;
        // One column serves both limits: 4 with bit 2 and 0 without it, so turning XON/XOFF off
        // resets the limits instead of leaving them.
        int xon_lim; // keep, or the value of XonLim and XoffLim
    } rows[] = {
        // The open default alone: every single flag bit of -1 is ignored.
        {-1, 1, RTS_CONTROL_HANDSHAKE, 0, DTR_CONTROL_DISABLE, 0, 0, 0, 0, keep},
        {0, 0, RTS_CONTROL_ENABLE, keep, keep, keep, keep, 0, 0, 0},
        {1, 1, RTS_CONTROL_HANDSHAKE, keep, keep, keep, keep, 0, 0, 0},
        {2, 0, RTS_CONTROL_ENABLE, keep, keep, keep, keep, 1, 1, 4},
        {3, 1, RTS_CONTROL_HANDSHAKE, keep, keep, keep, keep, 1, 1, 4},
        {4, 0, RTS_CONTROL_ENABLE, keep, keep, keep, keep, 0, 0, 0},   // 4 needs 1
        {5, 1, RTS_CONTROL_HANDSHAKE, 1, DTR_CONTROL_ENABLE, keep, keep, 0, 0, 0},
        {7, 1, RTS_CONTROL_HANDSHAKE, 1, DTR_CONTROL_ENABLE, keep, keep, 1, 1, 4},
        {6, 0, RTS_CONTROL_ENABLE, keep, keep, keep, keep, 1, 1, 4},
    };
    for (const row& r : rows) {
        for (uint32_t word : start_words) {
            DCB dcb = dcb_with_word(word);
            DCB before = dcb;
            apply_flow_control(dcb, r.flags);
            SCOPED_TRACE(testing::Message() << "flags " << r.flags << " word " << std::hex << word);
            flag_fields want = fields_of(before);
            // The lambda needs no capture for keep, since keep is a const int with a constant
            // initialiser and only its value is read.
            auto pick = [](int v, unsigned old) { return v == keep ? old : static_cast<unsigned>(v); };
            want.cts = pick(r.cts, want.cts);
            want.rts = pick(r.rts, want.rts);
            want.dsr = pick(r.dsr, want.dsr);
            want.dtr = pick(r.dtr, want.dtr);
            want.dsr_sensitivity = pick(r.dsr_sensitivity, want.dsr_sensitivity);
            want.tx_continue = pick(r.tx_continue, want.tx_continue);
            want.out_x = pick(r.out_x, want.out_x);
            want.in_x = pick(r.in_x, want.in_x);
            EXPECT_EQ(want, fields_of(dcb));
            EXPECT_EQ(word & 0xFFFF8000u, dcb_flag_word(dcb) & 0xFFFF8000u);
            EXPECT_EQ(r.xon_lim == keep ? 77 : r.xon_lim, dcb.XonLim);
            EXPECT_EQ(r.xon_lim == keep ? 99 : r.xon_lim, dcb.XoffLim);
            // Line settings are never touched by flow control.
            EXPECT_EQ(4800u, dcb.BaudRate);
            EXPECT_EQ(MARKPARITY, dcb.Parity);
        }
    }
}

TEST(SerialSettings, TimeoutsOfAnOpenPort)
{
    // Five different non-zero values, so a member that apply_port_timeouts did not write would
    // show up, even where the expected value is 0.
    COMMTIMEOUTS t = {111, 222, 333, 444, 555};
    apply_port_timeouts(t);
    EXPECT_EQ(0u, t.ReadIntervalTimeout);
    EXPECT_EQ(0u, t.ReadTotalTimeoutMultiplier);
    // With a multiplier of 0, a read's total time-out is 10 ms whatever its length.
    EXPECT_EQ(10u, t.ReadTotalTimeoutConstant);
    EXPECT_EQ(0u, t.WriteTotalTimeoutMultiplier);
    // The 1 matters: with both write members at 0, Windows would use no total time-out for writes
    // at all.
    EXPECT_EQ(1u, t.WriteTotalTimeoutConstant);
}

TEST(SerialSettings, PortNames)
{
    struct row {
        int32_t number;
        const char* name;
    } rows[] = {{1, "COM1:"}, {3, "COM3:"}, {0, "COM0:"}, {-7, "COM-7:"}, {2147483647, "COM2147483647:"}};
    for (const row& r : rows) {
        // A fresh buffer for each row, because the name is appended to what the buffer already
        // holds.
        tutf_buffer text;
        // ASSERT rather than EXPECT, so the text is not compared after a failed append.
        ASSERT_TRUE(append_port_name(text, r.number));
        EXPECT_STREQ(r.name, text.text());
    }
}

} // namespace
