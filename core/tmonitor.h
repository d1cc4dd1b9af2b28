// Java-like monitors and a reentrant lock, built on critical sections and
// auto-reset events. Threads block only on a wait block's event (or a
// tlock's event), never while holding a monitor's lock or the registry lock.
#pragma once
#include <cstdint>

#include "core/os_thread.h"
#include "core/twin32.h"

class mThread;

// A thread's place in a monitor's queues. Recycled through the thread
// registry's free list.
struct monitor_node {
    HANDLE thread_handle = nullptr;
    DWORD thread_id = 0;
    // The thread's record's wait block for a library thread, else own.
    wait_block* wait = nullptr;
    wait_block own;
    int32_t saved_hold_count = 0;
    // 0 waiting, 1 notified, 2 granted the monitor; changed under wait's lock.
    int32_t state = 0;
    monitor_node* next = nullptr;
    // The library thread the node belongs to, or null.
    mThread* thread = nullptr;
};

// A reentrant monitor with wait, timed wait and notify_all, and a one-way
// flag (a stream closed, a process finished) that wait_for_flag waits for.
// A released monitor goes first to threads returning from wait, then to
// threads in enter, each queue first in first out.
class tmonitor {
public:
    tmonitor();
    ~tmonitor();
    tmonitor(const tmonitor&) = delete;
    tmonitor& operator=(const tmonitor&) = delete;

    void enter();
    // Does nothing unless the caller owns the monitor.
    void exit();
    // Gives up the monitor until notified or timeout_ms passed (negative:
    // no limit), then takes it back at the same depth. False when the caller
    // does not own the monitor or its thread was interrupted.
    bool wait(int64_t timeout_ms);
    // Wakes every waiting thread; does nothing unless the caller owns the monitor.
    void notify_all();
    // 1 once the flag is set, 0 when timeout_ms passed first (0: look once;
    // negative: no limit), -1 when the waiting thread was interrupted.
    int wait_for_flag(int64_t timeout_ms);

    // Sets the flag and wakes every waiter.
    void set_flag();
    bool flag();
    // Whether the calling thread owns the monitor, and at which depth.
    bool owned_by_caller();
    int32_t hold_count_of_caller();
    // Threads queued to enter, waiting, and waiting to re-enter; for checks.
    void queue_lengths(int& entering, int& waiting, int& reentering);

private:
    void grant_next();
    static void append(monitor_node*& queue, monitor_node* node);
    static monitor_node* pop(monitor_node*& queue);
    static bool remove(monitor_node*& queue, monitor_node* node);
    bool caller_owns() const;

    tcritical_section lock_;
    monitor_node* entry_queue_ = nullptr;
    monitor_node* wait_set_ = nullptr;
    monitor_node* reentry_queue_ = nullptr;
    monitor_node* owner_ = nullptr;
    int32_t hold_count_ = 0;
    bool flag_ = false;
};

// A reentrant lock without conditions; serialises the reads and writes of
// a random-access stream.
class tlock {
public:
    tlock();
    tlock(const tlock&) = delete;
    tlock& operator=(const tlock&) = delete;

    void acquire();
    // Does nothing unless the caller holds the lock.
    void release();

private:
    thandle event_;
    tcritical_section lock_;
    DWORD owner_id_ = 0;
    int32_t waiting_ = 0;
    int32_t hold_count_ = 0;
};

// Holds a monitor for one scope.
class tmonitor_guard {
public:
    explicit tmonitor_guard(tmonitor& m) : m_(m) { m_.enter(); }
    ~tmonitor_guard() { m_.exit(); }
    tmonitor_guard(const tmonitor_guard&) = delete;
    tmonitor_guard& operator=(const tmonitor_guard&) = delete;

private:
    tmonitor& m_;
};

// Holds a tlock for one scope.
class tlock_guard {
public:
    explicit tlock_guard(tlock& l) : l_(l) { l_.acquire(); }
    ~tlock_guard() { l_.release(); }
    tlock_guard(const tlock_guard&) = delete;
    tlock_guard& operator=(const tlock_guard&) = delete;

private:
    tlock& l_;
};
