// The lock around every device call of a serial port. A critical section is
// not handed to a waiting thread when it is left (on Windows; Wine does hand
// it over), so a holder that takes it again at once, slice after slice, can
// keep the others out for as long as it goes on. Such a holder gives the
// waiting threads their turn with yield_to_waiters.
#pragma once
#include <cstdint>

#include "core/twin32.h"

// What a port lock is made of: a critical section unless a test gives
// another (one that, as Windows' does, lets a thread that leaves and enters
// again at once go ahead of the threads waiting).
class tport_section {
public:
    virtual void enter() = 0;
    virtual void leave() = 0;

protected:
    ~tport_section() = default;
};

class tport_lock {
public:
    tport_lock() = default;
    tport_lock(const tport_lock&) = delete;
    tport_lock& operator=(const tport_lock&) = delete;

    // A reader waits as a reader: a holder may yield to the others only.
    void enter(bool reader = false);
    void leave();
    // Called without the lock: while another thread waits to enter (with
    // readers false, another thread than a reader), waits until one of them
    // has entered (at most about 50 ms, should it give up). Whether anyone
    // it yields to was waiting.
    bool yield_to_waiters(bool readers = true);
    // Threads waiting to enter now (readers among them).
    int32_t waiting();
    int32_t readers_waiting();
    // For tests only, before the lock is first used: the section it is made
    // of (null: its own critical section).
    void use_section(tport_section* section);

private:
    class critical : public tport_section {
    public:
        void enter() override { section.enter(); }
        void leave() override { section.leave(); }
        tcritical_section section;
    };
    critical own_;
    tport_section* section_ = &own_;
    // Guards the counts; innermost, never held while entering section_.
    tcritical_section count_lock_;
    int32_t waiting_ = 0;
    int32_t readers_waiting_ = 0;
    uint32_t entries_ = 0;
};

// Holds a port lock for one scope.
class tport_guard {
public:
    explicit tport_guard(tport_lock& lock, bool reader = false) : lock_(lock) { lock_.enter(reader); }
    ~tport_guard() { lock_.leave(); }
    tport_guard(const tport_guard&) = delete;
    tport_guard& operator=(const tport_guard&) = delete;

private:
    tport_lock& lock_;
};
