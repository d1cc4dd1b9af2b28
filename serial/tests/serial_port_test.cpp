// The serial port against a real device: a pty pair behind a Wine COM
// device, its other end held by the test (pty_rig).
#include <gtest/gtest.h>

#include <cstring>

#include "core/tconstant_string.h"
#include "serial/serial_port.h"
#include "serial/tests/pty_rig.h"

namespace {

class SerialPort : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.ready()) << "run through serial/tests/pty-port-run";
    }
    void fill(serial_settings& s, int32_t baud = 19200, int32_t parity = 0, int32_t stop = 1)
    {
        s.portName.append_text(rig.port_name.c_str());
        s.baudRate = baud;
        s.parity = parity;
        s.stopBits = stop;
    }
    DCB state_of(tserial_port& port)
    {
        DCB dcb = {};
        dcb.DCBlength = sizeof dcb;
        EXPECT_TRUE(GetCommState(port.portHandle, &dcb));
        return dcb;
    }
    std::string error_text(tserial_port& port)
    {
        terror* e = port.take_last_error();
        std::string text = e && e->text ? std::string(e->text->utf8_text()) : "";
        release(e);
        return text;
    }
    pty_rig rig;
};

TEST_F(SerialPort, OpenConfiguresTimeoutsAndLine)
{
    tref_ptr<tserial_port> port(new tserial_port);
    serial_settings s;
    fill(s, 0, 2, 2);
    ASSERT_TRUE(port->open(s));
    EXPECT_EQ(9600, s.baudRate);
    COMMTIMEOUTS t = {};
    ASSERT_TRUE(GetCommTimeouts(port->portHandle, &t));
    EXPECT_EQ(0u, t.ReadIntervalTimeout);
    EXPECT_EQ(0u, t.ReadTotalTimeoutMultiplier);
    EXPECT_EQ(10u, t.ReadTotalTimeoutConstant);
    EXPECT_EQ(0u, t.WriteTotalTimeoutMultiplier);
    EXPECT_EQ(1u, t.WriteTotalTimeoutConstant);
    DCB dcb = state_of(*port.get());
    EXPECT_EQ(9600u, dcb.BaudRate);
    // A pty drops PARENB, so the parity cannot be read back here.
    EXPECT_EQ(TWOSTOPBITS, dcb.StopBits);
    EXPECT_EQ(1u, dcb.fOutxCtsFlow);
    EXPECT_EQ(0u, dcb.fOutX);
    EXPECT_EQ(0u, dcb.fInX);
    EXPECT_FALSE(port->is_closed());
    port->closePort();
}

TEST_F(SerialPort, StopBitsThreeKeepTheDriversSetting)
{
    for (int32_t kept : {2, 1}) {
        tref_ptr<tserial_port> first(new tserial_port);
        serial_settings s;
    fill(s, 19200, 0, kept);
        ASSERT_TRUE(first->open(s));
        first->closePort();
        tref_ptr<tserial_port> port(new tserial_port);
        serial_settings again;
    fill(again, 19200, 0, 3);
        ASSERT_TRUE(port->open(again));
        EXPECT_EQ(kept == 2 ? TWOSTOPBITS : ONESTOPBIT, state_of(*port.get()).StopBits);
        port->closePort();
    }
}

TEST_F(SerialPort, FailedOpenRecordsTheReason)
{
    tref_ptr<tserial_port> port(new tserial_port);
    serial_settings s;
    s.portName.append_text("\\\\.\\COM9998");
    EXPECT_FALSE(port->open(s));
    EXPECT_EQ(INVALID_HANDLE_VALUE, port->portHandle);
    EXPECT_FALSE(error_text(*port.get()).empty());
}

TEST_F(SerialPort, FlowControlReachesTheDriver)
{
    tref_ptr<tserial_port> port(new tserial_port);
    serial_settings s;
    fill(s);
    ASSERT_TRUE(port->open(s));
    ASSERT_TRUE(port->setFlowControl(2));
    DCB dcb = state_of(*port.get());
    EXPECT_EQ(1u, dcb.fOutX);
    EXPECT_EQ(1u, dcb.fInX);
    EXPECT_EQ(0u, dcb.fOutxCtsFlow);
    ASSERT_TRUE(port->setFlowControl(1 | 4));
    dcb = state_of(*port.get());
    EXPECT_EQ(1u, dcb.fOutxCtsFlow);
    EXPECT_EQ(0u, dcb.fOutX);
    ASSERT_TRUE(port->setFlowControl(-1));
    dcb = state_of(*port.get());
    EXPECT_EQ(1u, dcb.fOutxCtsFlow);
    EXPECT_EQ(0u, dcb.fOutX);
    EXPECT_EQ(0u, dcb.fInX);
    port->closePort();
    EXPECT_FALSE(port->setFlowControl(1));
}

TEST_F(SerialPort, FlowControlGivenToOpen)
{
    tref_ptr<tserial_port> port(new tserial_port);
    serial_settings s;
    fill(s);
    s.flowControl = 2;
    ASSERT_TRUE(port->open(s));
    EXPECT_EQ(1u, state_of(*port.get()).fOutX);
    port->closePort();
}

TEST_F(SerialPort, PurgeEmptiesTheInput)
{
    tref_ptr<tserial_port> port(new tserial_port);
    serial_settings s;
    fill(s);
    ASSERT_TRUE(port->open(s));
    ASSERT_TRUE(rig.write("abc", 3));
    Sleep(50);
    EXPECT_TRUE(port->purge(PURGE_RXCLEAR));
    char buffer[8];
    DWORD n = 99;
    ASSERT_TRUE(ReadFile(port->portHandle, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(0u, n);
    port->closePort();
    EXPECT_TRUE(port->purge(-1)) << "nothing to purge on a closed port";
}

TEST_F(SerialPort, PurgeOnOpenDropsWhatWasWaiting)
{
    tref_ptr<tserial_port> first(new tserial_port);
    serial_settings s;
    fill(s);
    ASSERT_TRUE(first->open(s));
    ASSERT_TRUE(rig.write("old", 3));
    Sleep(50);
    first->closePort();
    tref_ptr<tserial_port> port(new tserial_port);
    serial_settings again;
    fill(again);
    again.purgeOnOpen = true;
    ASSERT_TRUE(port->open(again));
    char buffer[8];
    DWORD n = 99;
    ASSERT_TRUE(ReadFile(port->portHandle, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(0u, n);
    port->closePort();
}

TEST_F(SerialPort, CloseOnceAndOpenAgain)
{
    tref_ptr<tserial_port> port(new tserial_port);
    serial_settings s;
    fill(s);
    ASSERT_TRUE(port->open(s));
    port->closePort();
    EXPECT_TRUE(port->is_closed());
    EXPECT_EQ(INVALID_HANDLE_VALUE, port->portHandle);
    port->closePort();
    EXPECT_TRUE(port->is_closed());
    serial_settings again;
    fill(again);
    ASSERT_TRUE(port->open(again));
    EXPECT_FALSE(port->is_closed());
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(port->portHandle, "z", 1, &n, nullptr));
    EXPECT_EQ(std::vector<unsigned char>{'z'}, rig.read(1));
    port->closePort();
}

} // namespace
