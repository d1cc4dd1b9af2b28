// The thread classes of the library: objects with an optional lock record,
// runnables and the threads that run them.
#pragma once
#include <cstdint>
#include <windows.h>

#include "core/os_thread.h"
#include "core/tmonitor.h"
#include "core/tref_object.h"

class mObject : public tref_object {
public:
    // An event and a critical section owned by the object; none is made by
    // the library itself.
    struct lock_record {
        HANDLE event;
        CRITICAL_SECTION lock;
    };
    mObject() = default;
    ~mObject() override;

    lock_record* lock = nullptr;
};

class mRunnable : public mObject {
public:
    // The work of a thread.
    virtual void run() {}
};

// A library thread: made, started once (the running thread then owns a
// reference to it), finished. Never restarted.
class mThread : public mRunnable {
public:
    mThread() = default;
    // Runs runnable (the thread takes a reference to it).
    explicit mThread(mRunnable* runnable);
    ~mThread() override;

    // Calls the runnable's run when there is one; subclasses override it.
    void run() override;

    // Starts the thread. With release set the caller's reference is handed
    // over when true is returned. A second start of a running thread returns
    // true; of a finished or failed one, false.
    bool start(bool release_caller);
    // The mThread of the calling thread, or null for a thread the library
    // did not start. No reference is taken.
    static mThread* current_thread();

    // Makes the thread's current or next monitor wait return false.
    void interrupt();
    bool started();
    bool finished();
    // 1 once finished, 0 after timeout_ms, -1 when the waiter was interrupted.
    int wait_finished(int64_t timeout_ms) { return finish_monitor.wait_for_flag(timeout_ms); }
    // 0 while starting, running or after a normal end; 2 after a failed start.
    int32_t state();
    // The Windows error of a failed thread creation.
    int32_t start_error();

private:
    friend struct thread_registry_access;
    friend struct mthread_layout;  // the layout test
    static void body(void* self);

    // The fields in their documented order. record_ to finished_, state_
    // and start_error_ are guarded by the thread registry lock; runnable_
    // is set at construction.
    thread_record* record_ = nullptr;
    bool interrupted_ = false;
    bool started_ = false;
    // Set when the thread has ended or could not be started.
    bool finished_ = false;

public:
    // Notified (and its flag set) when the thread ends.
    tmonitor finish_monitor;
    tmonitor second_monitor;

private:
    mRunnable* runnable_ = nullptr;
    int32_t state_ = 0;
    int32_t start_error_ = 0;

public:
    // Set before start; copied from the process defaults at construction.
    thread_parameters parameters = default_thread_parameters();
};
