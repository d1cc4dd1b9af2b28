// The serial port against a real device: a pty pair behind a Wine COM
// device, its other end held by the test (pty_rig).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "bridge/native_handle.h"
#include "serial/sp_stream.h"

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
    std::string error_text(tstream& stream)
    {
        terror* e = stream.takeError();
        std::string text = e && e->text ? std::string(e->text->utf8_text()) : "";
        release(e);
        return text;
    }
    // An open port with the creator's reference.
    tserial_port* open_port()
    {
        tserial_port* port = new tserial_port;
        serial_settings s;
        fill(s);
        EXPECT_TRUE(port->open(s));
        return port;
    }
    pty_rig rig;
};

std::vector<unsigned char> every_byte(size_t n)
{
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 256);
    return bytes;
}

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

TEST_F(SerialPort, StreamCarriesBytesBothWays)
{
    tref_ptr<tserial_port> port(open_port());
    tref_ptr<spStream> stream(port->getStream());
    ASSERT_TRUE(stream);
    std::vector<unsigned char> out = every_byte(20000);
    ASSERT_TRUE(stream->write(out.data(), static_cast<int32_t>(out.size())));
    EXPECT_EQ(out, rig.read(out.size(), 10000));
    std::vector<unsigned char> in = every_byte(3000);
    ASSERT_TRUE(rig.write(in.data(), in.size()));
    std::vector<unsigned char> got;
    unsigned char buffer[1024];
    while (got.size() < in.size()) {
        int32_t n = stream->read(buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        got.insert(got.end(), buffer, buffer + n);
    }
    EXPECT_EQ(in, got);
    EXPECT_TRUE(stream->flush());
    EXPECT_EQ(-1, stream->read(buffer, 0)) << "no device call for nothing";
    EXPECT_TRUE(stream->write(buffer, 0));
    EXPECT_EQ(-2, stream->length());
    EXPECT_FALSE(stream->markSupported());
    port->closePort();
}

TEST_F(SerialPort, OneStreamPerPortAndClosingItClosesThePort)
{
    tref_ptr<tserial_port> port(open_port());
    tref_ptr<spStream> first(port->getStream());
    tref_ptr<spStream> again(port->getStream());
    EXPECT_EQ(first.get(), again.get());
    EXPECT_TRUE(first->close());
    EXPECT_TRUE(port->is_closed());
    EXPECT_EQ(INVALID_HANDLE_VALUE, port->portHandle);
    port->closePort();
    // The stream stays the port's, closed.
    tref_ptr<spStream> later(port->getStream());
    EXPECT_EQ(first.get(), later.get());
    unsigned char b = 0;
    EXPECT_EQ(0, later->read(&b, 1));
    EXPECT_EQ("Stream is closed.", error_text(*later.get()));
}

// A pty never ends its stream under Wine; a pipe whose writer is gone does.
TEST(SerialStream, ABrokenPipeIsTheEndOfTheStream)
{
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    tref_ptr<tserial_port> port(new tserial_port);
    port->portHandle = read_end;
    tref_ptr<spStream> stream(port->getStream());
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(write_end, "e", 1, &n, nullptr));
    CloseHandle(write_end);
    unsigned char b[4] = {};
    EXPECT_EQ(1, stream->read(b, 4));
    EXPECT_EQ('e', b[0]);
    EXPECT_EQ(-1, stream->read(b, 4));
    EXPECT_EQ(nullptr, stream->takeError());
    port->closePort();
    EXPECT_EQ(0, stream->read(b, 4));
    terror* e = stream->takeError();
    EXPECT_NE(nullptr, e);
    release(e);
}

TEST_F(SerialPort, NoStreamForAPortClosedBeforeIt)
{
    tref_ptr<tserial_port> port(open_port());
    port->closePort();
    EXPECT_FALSE(port->getStream());
    EXPECT_EQ("Port not connected.", error_text(*port.get()));
}

TEST_F(SerialPort, FirstUsersAtOnceShareOneStream)
{
    for (int round = 0; round < 20; ++round) {
        tref_ptr<tserial_port> port(open_port());
        const int n = 8;
        std::vector<spStream*> got(n, nullptr);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (ready < n) {
                }
                got[i] = port->getStream();
            });
        for (std::thread& t : threads)
            t.join();
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(got[i]);
            EXPECT_EQ(got[0], got[i]) << "round " << round;
        }
        // One stream: it holds the port once, and the port holds it once.
        EXPECT_EQ(n + 1, got[0]->reference_count());
        EXPECT_EQ(2, port->reference_count());
        port->closePort();
        for (spStream* s : got)
            release(s);
    }
}

TEST_F(SerialPort, AWaitingReadLetsAWriterAndACloseThrough)
{
    tref_ptr<tserial_port> port(open_port());
    tref_ptr<spStream> stream(port->getStream());
    std::atomic<int32_t> result{99};
    std::atomic<bool> reading{false};
    std::thread reader([&] {
        unsigned char b;
        reading = true;
        result = stream->read(&b, 1);
    });
    while (!reading)
        Sleep(1);
    Sleep(100);
    EXPECT_EQ(99, result.load());
    // Request and response: the write must not wait for the read.
    std::vector<unsigned char> request = every_byte(512);
    DWORD longest = 0;
    for (int i = 0; i < 20; ++i) {
        DWORD t0 = GetTickCount();
        ASSERT_TRUE(stream->write(request.data(), 16));
        longest = std::max(longest, GetTickCount() - t0);
    }
    EXPECT_LT(longest, 1000u) << "a write behind a waiting read";
    EXPECT_EQ(320u, rig.read(320).size());
    EXPECT_EQ(99, result.load());
    DWORD t0 = GetTickCount();
    port->closePort();
    EXPECT_LT(GetTickCount() - t0, 1000u) << "a close behind a waiting read";
    reader.join();
    EXPECT_EQ(0, result.load());
    // The system's text for the failed call, "Error reading serial port." when it has none.
    EXPECT_FALSE(error_text(*stream.get()).empty());
}

// The port's lock counts the threads waiting to enter it; a holder that left
// and yields returns only once a waiting thread has had its turn (or at
// once when none waits).
TEST(PortLock, AYieldingHolderLetsTheWaiterIn)
{
    tport_lock lock;
    DWORD t0 = GetTickCount();
    lock.yield_to_waiters();
    EXPECT_LT(GetTickCount() - t0, 20u) << "nobody waits";
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> entered{false};
        lock.enter();
        std::thread waiter([&] {
            tport_guard guard(lock);
            entered = true;
        });
        while (lock.waiting() == 0)
            Sleep(0);
        EXPECT_EQ(1, lock.waiting());
        lock.leave();
        lock.yield_to_waiters();
        EXPECT_EQ(0, lock.waiting()) << "round " << round;
        // The waiter had its turn before this holder came back.
        lock.enter();
        EXPECT_TRUE(entered.load()) << "round " << round;
        lock.leave();
        waiter.join();
    }
}

// A section that behaves as Windows' critical section does where Wine's
// does not: a thread that leaves it and enters again at once goes ahead of
// the threads waiting (they look again only every millisecond).
class windows_like_section : public tport_section {
public:
    void enter() override
    {
        while (held_.exchange(true))
            Sleep(1);
    }
    void leave() override { held_ = false; }

private:
    std::atomic<bool> held_{false};
};

// A holder yields to a waiting reader only when it asks to (readers true):
// close, purge and flow control get every turn, a reader's slice may hold
// the lock for 10 ms.
TEST(PortLock, AHolderYieldsToAReaderOnlyWhenAsked)
{
    static windows_like_section section;
    tport_lock lock;
    lock.use_section(&section);
    // Each kind of waiter alone: a reader, then another.
    for (bool reader : {true, false})
        for (bool readers : {false, true}) {
            lock.enter();
            std::atomic<bool> entered{false};
            std::thread waiter([&] {
                tport_guard guard(lock, reader);
                entered = true;
            });
            while ((reader ? lock.readers_waiting() : lock.waiting()) == 0)
                Sleep(0);
            EXPECT_EQ(1, lock.waiting());
            lock.leave();
            DWORD t0 = GetTickCount();
            bool yielded = lock.yield_to_waiters(readers);
            bool expected = readers || !reader;
            EXPECT_EQ(expected, yielded) << "reader " << reader << ", readers " << readers;
            if (!expected) {
                EXPECT_LT(GetTickCount() - t0, 20u) << "only a reader waits";
            }
            // The waiter had its turn before this holder came back (a
            // reader passed over has it now).
            lock.enter();
            if (expected) {
                EXPECT_TRUE(entered.load()) << "reader " << reader << ", readers " << readers;
            }
            lock.leave();
            waiter.join();
            EXPECT_EQ(0, lock.waiting());
            EXPECT_EQ(0, lock.readers_waiting());
        }
}

// A stand-in device write that takes at most one byte a call, as a slow
// line does in each 1 ms slice.
BOOL WINAPI write_one_byte(HANDLE h, LPCVOID bytes, DWORD n, LPDWORD done, LPOVERLAPPED overlapped)
{
    return WriteFile(h, bytes, n < 1 ? n : 1, done, overlapped);
}

const serial_calls& one_byte_calls()
{
    static serial_calls calls = [] {
        serial_calls c = serial_system_calls();
        c.write_file = write_one_byte;
        return c;
    }();
    return calls;
}

// The peer's end read at a fixed pace until stopped: bytes every period_ms
// on average (a turn that found less makes it up later), or whatever is
// there each millisecond (bytes 0).
class pacer {
public:
    pacer(HANDLE peer, size_t bytes, DWORD period_ms)
        : thread_([=] {
              std::vector<unsigned char> chunk(65536);
              COMMTIMEOUTS t = {MAXDWORD, 0, 0, 0, 1000};
              SetCommTimeouts(peer, &t); // whatever has arrived, at once
              DWORD start = GetTickCount();
              while (!stop_) {
                  uint64_t allowed = bytes ? uint64_t(GetTickCount() - start) / period_ms * bytes + bytes
                                           : chunk.size() + drained;
                  size_t want = allowed > drained ? static_cast<size_t>(allowed - drained) : 0;
                  want = std::min(want, chunk.size());
                  DWORD n = 0;
                  if (want && ReadFile(peer, chunk.data(), static_cast<DWORD>(want), &n, nullptr))
                      drained += n;
                  Sleep(1);
              }
          })
    {
    }
    ~pacer()
    {
        stop_ = true;
        thread_.join();
    }
    std::atomic<size_t> drained{0};

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// How long a write of n bytes takes; UINT32_MAX when it had not ended
// after give_up_ms (the port is then closed to end it).
DWORD timed_write(tserial_port& port, spStream& stream, size_t n, DWORD give_up_ms)
{
    std::vector<unsigned char> out = every_byte(n);
    std::atomic<bool> done{false};
    DWORD t0 = GetTickCount();
    std::thread writer([&] {
        stream.write(out.data(), static_cast<int32_t>(out.size()));
        done = true;
    });
    while (!done && GetTickCount() - t0 < give_up_ms)
        Sleep(1);
    DWORD took = done ? GetTickCount() - t0 : UINT32_MAX;
    if (!done)
        port.closePort();
    writer.join();
    return took;
}

// A write while another thread waits in a read keeps the pace of the write
// alone: the reader, while a write goes on, takes only what has arrived
// and gets the port only now and then. On a line that takes a byte per
// slice a reader's 10 ms slice after each would make the write crawl
// (Wine hands the lock to the waiting reader after every slice, Windows
// after some). Against the pty pair as it is, drained at a fixed slow pace
// past what it buffers; and with each device write taking one byte, under
// Wine's lock and under one that behaves as Windows' does.
TEST_F(SerialPort, AWriteBesideAWaitingReadKeepsThePaceOfTheWriteAlone)
{
    static windows_like_section section;
    struct write_case {
        const char* what;
        bool one_byte_a_call, windows_lock;
        size_t pace_bytes;
        DWORD pace_ms;
    } cases[] = {
        {"a slow line", false, false, 1024, 20},
        {"one byte a call", true, false, 0, 1},
        // Each turn given to a reader costs the writer a millisecond or more.
        {"one byte a call, Windows' lock", true, true, 0, 1},
    };
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.what);
        tref_ptr<tserial_port> port(new tserial_port);
        if (c.windows_lock)
            port->ioLock.use_section(&section);
        if (c.one_byte_a_call)
            port->calls = &one_byte_calls();
        serial_settings s;
        fill(s);
        ASSERT_TRUE(port->open(s));
        tref_ptr<spStream> stream(port->getStream());
        pacer drain(rig.peer, c.pace_bytes, c.pace_ms);
        // What the pair buffers, filled first: from here on the line is slow.
        if (!c.one_byte_a_call) {
            ASSERT_NE(UINT32_MAX, timed_write(*port.get(), *stream.get(), 128 * 1024, 30000));
        }
        // Three writes each way: the pair's copying in blocks makes a single
        // write's time swing by half.
        DWORD alone = 0;
        for (int i = 0; i < 3; ++i) {
            DWORD took = timed_write(*port.get(), *stream.get(), 16 * 1024, 30000);
            ASSERT_NE(UINT32_MAX, took);
            alone += took;
        }
        std::atomic<int32_t> got{99};
        std::thread reader([&] {
            unsigned char b = 0;
            got = stream->read(&b, 1);
        });
        Sleep(50);
        DWORD bound = alone * 3 / 2 + 100;
        DWORD beside = 0;
        for (int i = 0; i < 3 && beside <= bound; ++i) {
            DWORD took = timed_write(*port.get(), *stream.get(), 16 * 1024, bound + 1000);
            beside = took == UINT32_MAX ? took : beside + took;
        }
        EXPECT_LE(beside, bound) << "three writes alone took " << alone << " ms";
        EXPECT_EQ(99, got.load()) << "the reader had nothing to read";
        port->closePort();
        reader.join();
    }
}

// A stand-in device write that takes one byte a call and 100 us for it,
// never less: the writer never has to wait for the line.
BOOL WINAPI take_one_byte(HANDLE, LPCVOID, DWORD n, LPDWORD done, LPOVERLAPPED)
{
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    do
        QueryPerformanceCounter(&now);
    while ((now.QuadPart - start.QuadPart) * 10000 < frequency.QuadPart);
    *done = n < 1 ? n : 1;
    return TRUE;
}

// Reads that asked what had arrived (ClearCommError), counted.
std::atomic<int> arrival_queries{0};
BOOL WINAPI counted_clear_comm_error(HANDLE h, LPDWORD errors, LPCOMSTAT status)
{
    ++arrival_queries;
    return ClearCommError(h, errors, status);
}

// Only while a write goes on does a read just ask what has arrived; once it
// has ended, a read waits for data in the device again, slice by slice.
TEST_F(SerialPort, AfterAWriteAReadWaitsInTheDeviceAgain)
{
    static serial_calls calls = serial_system_calls();
    calls.clear_comm_error = counted_clear_comm_error;
    tref_ptr<tserial_port> port(new tserial_port);
    port->calls = &calls;
    serial_settings s;
    fill(s);
    ASSERT_TRUE(port->open(s));
    tref_ptr<spStream> stream(port->getStream());
    std::vector<unsigned char> out = every_byte(64);
    ASSERT_TRUE(stream->write(out.data(), static_cast<int32_t>(out.size())));
    EXPECT_EQ(out, rig.read(out.size()));
    arrival_queries = 0;
    std::atomic<int32_t> got{99};
    unsigned char b = 0;
    std::thread reader([&] { got = stream->read(&b, 1); });
    Sleep(200);
    EXPECT_EQ(0, arrival_queries.load()) << "a read with no write going on";
    unsigned char request = 'r';
    ASSERT_TRUE(rig.write(&request, 1));
    reader.join();
    EXPECT_EQ(1, got.load());
    EXPECT_EQ('r', b);
    port->closePort();
}

// A write on a line that takes one byte per device call, under a lock that
// (as on Windows) a leaving thread takes again ahead of those waiting: a
// purge, a change of flow control and a close from another thread each get
// in within a bound, and the write ends once the port is closed.
TEST_F(SerialPort, AWriteOfOneByteACallLetsAPurgeAndACloseIn)
{
    static windows_like_section section;
    static serial_calls calls = serial_system_calls();
    calls.write_file = take_one_byte;
    tref_ptr<tserial_port> port(new tserial_port);
    port->ioLock.use_section(&section);
    port->calls = &calls;
    serial_settings s;
    fill(s);
    ASSERT_TRUE(port->open(s));
    tref_ptr<spStream> stream(port->getStream());
    // About 6 s of slices, which the close cuts short.
    std::vector<unsigned char> out = every_byte(64 * 1024);
    std::atomic<int> written{-1};
    std::thread writer([&] { written = stream->write(out.data(), static_cast<int32_t>(out.size())) ? 1 : 0; });
    Sleep(200);
    ASSERT_EQ(-1, written.load()) << "the write ended too soon to show anything";
    auto bounded = [](const char* what, DWORD bound, auto call) {
        DWORD t0 = GetTickCount();
        call();
        EXPECT_LT(GetTickCount() - t0, bound) << what << " behind a long write";
    };
    bounded("purge", 500, [&] { EXPECT_TRUE(port->purge(PURGE_RXCLEAR)); });
    bounded("flow control", 500, [&] { EXPECT_TRUE(port->setFlowControl(-1)); });
    EXPECT_EQ(-1, written.load()) << "the write ended before the close";
    bounded("close", 500, [&] { port->closePort(); });
    bounded("the write's end", 1000, [&] { writer.join(); });
    EXPECT_EQ(0, written.load());
}

// A long write on a slow line (the peer drains 2 KiB every 100 ms, so most
// 1 ms slices of the write take little or nothing): purge, flow control, a
// flush, a waiting reader and a close each get in within a bound, and the
// write ends once the port is closed. Windows does not hand a critical
// section to a waiting thread on leave, so a writer that takes it again at
// once would keep them out for the whole write; Wine hands it over, so there
// this holds with or without the writer's yield. (The pty pair's socat copies
// in blocks of 8 KiB and stalls the other direction while one block waits
// for the slow peer: the reader's bound allows for that.)
TEST_F(SerialPort, ALongWriteOnASlowLineLetsOthersIn)
{
    tref_ptr<tserial_port> port(open_port());
    tref_ptr<spStream> stream(port->getStream());
    std::atomic<bool> draining{true};
    std::atomic<size_t> drained{0};
    std::thread drain([&] {
        std::vector<unsigned char> chunk(2048);
        while (draining) {
            DWORD n = 0;
            if (ReadFile(rig.peer, chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr))
                drained += n;
            Sleep(100);
        }
    });
    std::vector<unsigned char> out = every_byte(256 * 1024);
    std::atomic<int> written{-1};
    std::atomic<bool> writing{false};
    std::thread writer([&] {
        writing = true;
        written = stream->write(out.data(), static_cast<int32_t>(out.size())) ? 1 : 0;
    });
    while (!writing)
        Sleep(1);
    // Past what the pty pair buffers: from here on the line is slow.
    DWORD start = GetTickCount();
    while (drained < 8192 && GetTickCount() - start < 10000)
        Sleep(10);
    ASSERT_EQ(-1, written.load()) << "the line is not slow enough to show anything";

    auto bounded = [](const char* what, DWORD bound, auto call) {
        DWORD t0 = GetTickCount();
        call();
        EXPECT_LT(GetTickCount() - t0, bound) << what << " behind a long write";
    };
    bounded("purge", 500, [&] { EXPECT_TRUE(port->purge(PURGE_RXCLEAR)); });
    bounded("flow control", 500, [&] { EXPECT_TRUE(port->setFlowControl(-1)); });
    bounded("flush", 500, [&] { stream->flush(); });

    std::atomic<int32_t> got{99};
    std::thread reader([&] {
        unsigned char b = 0;
        got = stream->read(&b, 1);
    });
    Sleep(50);
    unsigned char request = 'q';
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(rig.peer, &request, 1, &n, nullptr));
    bounded("a reader", 2000, [&] {
        DWORD t0 = GetTickCount();
        while (got == 99 && GetTickCount() - t0 < 3000)
            Sleep(1);
    });
    EXPECT_EQ(1, got.load());

    EXPECT_EQ(-1, written.load()) << "the write ended before the close";
    bounded("close", 500, [&] { port->closePort(); });
    bounded("the write's end", 1000, [&] { writer.join(); });
    EXPECT_EQ(0, written.load());
    draining = false;
    drain.join();
    reader.join();
}

// A reader and a writer busy on the port while another thread closes it and
// at once opens a file, whose handle may take the port handle's value: the
// close takes the port's lock, so neither ever reaches the file through a
// handle value it read before the close.
TEST_F(SerialPort, ACloseNeverLeavesAHandleToTheNextFile)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring name = std::wstring(temp) + L"nuv-serial-close-" + std::to_wstring(GetCurrentProcessId());
    const char content[] = "the file's own bytes";
    const DWORD size = sizeof content - 1;
    int reused = 0;
    for (int round = 0; round < 300; ++round) {
        tref_ptr<tserial_port> port(open_port());
        tref_ptr<spStream> stream(port->getStream());
        HANDLE port_handle = port->portHandle;
        std::atomic<int32_t> read_result{99};
        std::atomic<bool> writing{true};
        std::thread reader([&] {
            unsigned char b[64];
            read_result = stream->read(b, sizeof b);
        });
        std::thread writer([&] {
            std::vector<unsigned char> out = every_byte(64);
            while (writing && stream->write(out.data(), static_cast<int32_t>(out.size()))) {
            }
        });
        Sleep(static_cast<DWORD>(round % 13));
        port->closePort();
        HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        if (file == port_handle)
            ++reused;
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(file, content, size, &n, nullptr));
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        reader.join();
        writing = false;
        writer.join();
        EXPECT_EQ(0, read_result.load()) << "round " << round << ": the reader read the file";
        char back[64] = {};
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        ASSERT_TRUE(ReadFile(file, back, sizeof back, &n, nullptr));
        EXPECT_EQ(std::string(content, size), std::string(back, n)) << "round " << round << ": written into the file";
        CloseHandle(file);
        release(stream->takeError());
        rig.read(65536, 30);
        if (HasFailure())
            break;
    }
    DeleteFileW(name.c_str());
    RecordProperty("handle values reused", reused);
}

TEST_F(SerialPort, FailingReadersAndWritersEachReplaceTheirOwnError)
{
    tref_ptr<tserial_port> port(open_port());
    tref_ptr<spStream> stream(port->getStream());
    port->closePort();
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&, i] {
            unsigned char b = 0;
            for (int k = 0; k < 3000; ++k) {
                if (i % 3 == 0)
                    stream->read(&b, 1);
                else if (i % 3 == 1)
                    stream->write(&b, 1);
                else
                    stream->flush();
                if (k % 100 == 0)
                    release(stream->takeError());
            }
            for (int k = 0; k < 3000; ++k) {
                port->purge(1);
                release(port->getStream());
            }
        });
    for (std::thread& t : threads)
        t.join();
    // Every record the threads replaced was released once: the last one is
    // whole and only the stream holds it.
    terror* last = stream->takeError();
    ASSERT_TRUE(last);
    EXPECT_EQ(1, last->reference_count());
    release(last);
}

TEST_F(SerialPort, TheCollectorFreesAnAbandonedPairAndNothingSooner)
{
    tserial_port* port = open_port();
    native_handle port_handle = native_handle_of(port);
    spStream* stream = port->getStream();
    native_handle stream_handle = native_handle_of(stream);
    ASSERT_NE(0, port_handle);
    ASSERT_NE(0, stream_handle);
    auto alive = [](native_handle h) {
        tref_object* o = native_object_of(h);
        release(o);
        return o != nullptr;
    };
    // Each held from outside on its own keeps both.
    run_link_collection();
    EXPECT_TRUE(alive(port_handle));
    EXPECT_TRUE(alive(stream_handle));
    release(stream);
    run_link_collection();
    EXPECT_TRUE(alive(port_handle));
    EXPECT_TRUE(alive(stream_handle));
    // Only the stream held from outside.
    stream = port->getStream();
    release(port);
    run_link_collection();
    EXPECT_TRUE(alive(port_handle));
    EXPECT_TRUE(alive(stream_handle));
    unsigned char b = 'c';
    EXPECT_TRUE(stream->write(&b, 1)) << "the stream still reaches its port";
    EXPECT_EQ(std::vector<unsigned char>{'c'}, rig.read(1));
    // Neither: the pair goes, and its device with it.
    release(stream);
    run_link_collection();
    EXPECT_FALSE(alive(port_handle));
    EXPECT_FALSE(alive(stream_handle));
    tref_ptr<tserial_port> next(new tserial_port);
    serial_settings s;
    fill(s);
    EXPECT_TRUE(next->open(s));
    next->closePort();
}

} // namespace
