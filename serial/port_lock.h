// The lock around every device call of a serial port. A critical section is
// not handed to a waiting thread when it is left (on Windows; Wine does hand
// it over), so a holder that takes it again at once, slice after slice, can
// keep the others out for as long as it goes on. Such a holder gives the
// waiting threads their turn with yield_to_waiters.
#pragma once
#include <cstdint>

#include "core/twin32.h"

class tport_lock {
public:
    tport_lock() = default;
    tport_lock(const tport_lock&) = delete;
    tport_lock& operator=(const tport_lock&) = delete;

    void enter();
    void leave();
    // Called without the lock: while another thread waits to enter, waits
    // until one of them has entered (at most about 50 ms, should it give up).
    void yield_to_waiters();
    // Threads waiting to enter now.
    int32_t waiting();

private:
    tcritical_section section_;
    // Guards the two counts; innermost, never held while entering section_.
    tcritical_section count_lock_;
    int32_t waiting_ = 0;
    uint32_t entries_ = 0;
};

// Holds a port lock for one scope.
class tport_guard {
public:
    explicit tport_guard(tport_lock& lock) : lock_(lock) { lock_.enter(); }
    ~tport_guard() { lock_.leave(); }
    tport_guard(const tport_guard&) = delete;
    tport_guard& operator=(const tport_guard&) = delete;

private:
    tport_lock& lock_;
};
