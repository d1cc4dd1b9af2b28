// The byte stream of a serial port. Reads poll the device in 10 ms slices,
// leaving the port's lock between slices, so writers and a close from other
// threads get through while a reader waits for data; while a write goes on,
// a read takes only what has arrived and waits for nothing.
#pragma once
#include <atomic>
#include <cstdint>

#include "files/tstream.h"
#include "serial/port_lock.h"

class tserial_port;

// How often a long write lets a waiting reader have the port.
constexpr DWORD reader_turn_ms = 250;

class spStream : public tstream {
public:
    // The caller pairs portLink with the port's streamLink.
    explicit spStream(tserial_port* port);
    ~spStream() override;

    // Closes the port: closing the stream closes the device.
    bool closeStream() override;
    // Blocks until at least one byte arrived; 0 with lastError once the
    // device call fails (a closed port), -1 at the end of the stream.
    int32_t readBytes(void* buffer, int32_t count) override;
    // Writes all count bytes, in as many calls as the driver needs.
    bool writeBytes(const void* buffer, int32_t count) override;
    bool flush() override;
    bool canRead() override { return true; }
    bool canWrite() override { return true; }

    // Holds the port.
    tref_link portLink;
    // The port's, shared.
    tport_lock& ioLock;

private:
    tserial_port* port() const;

    // Writes going on now.
    std::atomic<int32_t> writers_{0};
    struct writing_scope {
        explicit writing_scope(std::atomic<int32_t>& count) : count_(count) { ++count_; }
        ~writing_scope() { --count_; }
        std::atomic<int32_t>& count_;
    };
};
