// Child processes: a process object that owns the child's Win32 handle and
// learns its exit code from a waiter thread of its own as soon as it ends.
#pragma once
#include <cstdint>
#include <windows.h>

#include "core/mthread.h"
#include "core/os_thread.h"
#include "core/terror.h"
#include "core/tmonitor.h"
#include "core/tref_object.h"
#include "core/twin32.h"

class tprocess : public tref_object, public terrorable {
public:
    // 0 stdin, 1 stdout, 2 stderr as the parent sees them; -1 for anything else.
    virtual int64_t getStreamHandle(int32_t which) = 0;
    // The exit code once the process has ended; false (code untouched) before.
    virtual bool exitValue(int32_t& code) = 0;
    // Waits until the process ends (true, with its code) or timeout_ms passes
    // (negative: no limit, 0: look once); interrupted tells an interrupted wait.
    virtual bool waitFor(int64_t timeout_ms, int32_t& code, bool& interrupted) = 0;
    // Ends the process by force with exit code -1; does not wait for the end.
    virtual void destroy() = 0;

    // The Java side gives its reference back through its handle once: true
    // for that one call, false for every later one.
    bool take_java_reference();
    // Whether the Java side has given its reference back; its handle then
    // names no process for it, even while a call still holds the object.
    bool released_by_java();

private:
    tcritical_section java_lock_;
    bool java_released_ = false;
};

class win32_waiter;

class win32_process : public tprocess {
public:
    win32_process();
    // Stops the waiter (it has left the process when this returns), closes
    // the process handle. The child itself goes on running.
    ~win32_process() override;

    int64_t getStreamHandle(int32_t which) override;
    bool exitValue(int32_t& code) override;
    bool waitFor(int64_t timeout_ms, int32_t& code, bool& interrupted) override;
    void destroy() override;

    // Counted; the only reference to the waiter but its running thread's own.
    win32_waiter* waiter = nullptr;
    // Its flag is "finished": set once, after exitCode is stored.
    tmonitor processMonitor;
    int32_t exitCode = 0;
    HANDLE processHandle = INVALID_HANDLE_VALUE;
    HANDLE stdinHandle = INVALID_HANDLE_VALUE;
    HANDLE stdoutHandle = INVALID_HANDLE_VALUE;
    HANDLE stderrHandle = INVALID_HANDLE_VALUE;
};

class win32_waiter : public mThread {
public:
    win32_waiter(win32_process* process, HANDLE processHandle);
    ~win32_waiter() override;

    // Waits for the process's end or a stop, records the exit code.
    void run() override;
    // Makes the waiter stop and returns once it no longer touches the process.
    void stop();
    // Whether both events exist.
    bool ready() const { return doneSignal.valid() && stopSignal.valid(); }

    thandle doneSignal;   // auto-reset: the waiter has finished with its process
    tcritical_section waiterLock;
    win32_process* process = nullptr; // plain: the process outlives it
    tmonitor waiterMonitor; // its flag is "stop requested"
    HANDLE processHandle = nullptr; // not owned
    thandle stopSignal;   // manual-reset
};

// A process object for a child's handle, which it owns from now on (reference
// count 1, its waiter running). Null when the waiter cannot be started: the
// handle is then closed. waiter_parameters (null: the defaults) shape the
// waiter's thread.
win32_process* newProcess(HANDLE processHandle, const thread_parameters* waiter_parameters = nullptr);
