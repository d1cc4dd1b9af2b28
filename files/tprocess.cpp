/*
 * Tracks a child process until it ends: newProcess pairs a win32_process with a win32_waiter,
 * whose thread sleeps until the child ends or stop is called. On the child's end the waiter stores
 * the exit code and then sets the flag of processMonitor, which exitValue and waitFor check before
 * they read the code. The process holds a reference to the waiter, while the waiter has only a
 * plain pointer back, so the process's destructor calls stop and waits until that pointer is
 * cleared.
 */
#include "files/tprocess.h"

#include <new>

// Test and set happen under one lock, so of two simultaneous calls just one gets true.
bool tprocess::take_java_reference()
{
    tsection_guard guard(java_lock_);
    if (java_released_)
        return false;
    java_released_ = true;
    return true;
}

bool tprocess::released_by_java()
{
    tsection_guard guard(java_lock_);
    return java_released_;
}

win32_process::win32_process() = default;

win32_process::~win32_process()
{
    // The waiter goes first: it waits on processHandle and may write to this object until stop
    // returns.
    if (waiter) {
        waiter->stop();
        release_and_clear(waiter);
    }
    if (processHandle != INVALID_HANDLE_VALUE)
        CloseHandle(processHandle);
}

int64_t win32_process::getStreamHandle(int32_t which)
{
    switch (which) {
    case 0:
        return reinterpret_cast<int64_t>(stdinHandle);
    case 1:
        return reinterpret_cast<int64_t>(stdoutHandle);
    case 2:
        return reinterpret_cast<int64_t>(stderrHandle);
    default:
        return -1;
    }
}

bool win32_process::exitValue(int32_t& code)
{
    tmonitor_guard guard(processMonitor);
    if (!processMonitor.flag())
        return false;
    code = exitCode;
    return true;
}

bool win32_process::waitFor(int64_t timeout_ms, int32_t& code, bool& interrupted)
{
    int outcome = processMonitor.wait_for_flag(timeout_ms);
    interrupted = outcome == -1;
    if (outcome != 1)
        return false;
    tmonitor_guard guard(processMonitor);
    code = exitCode;
    return true;
}

void win32_process::destroy()
{
    if (processHandle != INVALID_HANDLE_VALUE)
        TerminateProcess(processHandle, 0xFFFFFFFF);
}

win32_waiter::win32_waiter(win32_process* process, HANDLE processHandle)
    : doneSignal(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      process(process),
      processHandle(processHandle),
      stopSignal(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

win32_waiter::~win32_waiter() = default;

void win32_waiter::run()
{
    // No time limit and no polling: the child's end or a stop wakes us.
    HANDLE handles[2] = {processHandle, stopSignal.get()};
    WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    tsection_guard guard(waiterLock);
    // The flag decides, not the result of the wait: once a stop was asked for, no exit code is
    // recorded, even if the child has ended too.
    if (!waiterMonitor.flag() && process) {
        DWORD code = 0;
        if (!GetExitCodeProcess(processHandle, &code) || code == STILL_ACTIVE)
            code = 0;
        tmonitor_guard finished(process->processMonitor);
        process->exitCode = static_cast<int32_t>(code);
        if (!process->processMonitor.flag())
            process->processMonitor.set_flag();
    }
    process = nullptr;
    SetEvent(doneSignal.get());
}

void win32_waiter::stop()
{
    waiterLock.enter();
    if (!waiterMonitor.flag())
        waiterMonitor.set_flag();
    SetEvent(stopSignal.get());
    while (process) {
        // Reset under the lock while process is still set: run clears process and signals under
        // the same lock, so its signal cannot be wiped out here and the wait cannot miss it.
        ResetEvent(doneSignal.get());
        waiterLock.leave();
        WaitForSingleObject(doneSignal.get(), INFINITE);
        waiterLock.enter();
        ResetEvent(doneSignal.get());
    }
    waiterLock.leave();
}

win32_process* newProcess(HANDLE processHandle, const thread_parameters* waiter_parameters)
{
    win32_process* process = new (std::nothrow) win32_process;
    if (!process) {
        CloseHandle(processHandle);
        return nullptr;
    }
    process->processHandle = processHandle;
    process->stdinHandle = nullptr;
    process->stdoutHandle = nullptr;
    process->stderrHandle = nullptr;
    win32_waiter* waiter = new (std::nothrow) win32_waiter(process, processHandle);
    if (waiter && waiter->ready()) {
        if (waiter_parameters)
            waiter->parameters = *waiter_parameters;
        if (waiter->start(false)) {
            process->waiter = waiter;
            return process;
        }
    }
    // A process without a waiter would never finish: destroying it or
    // waiting for it would hang. Nothing ran on the waiter, so it holds no
    // part of the process; the process closes the handle.
    DWORD error = GetLastError();
    if (waiter) {
        waiter->process = nullptr;
        release(waiter);
    }
    // process->waiter is still null here, so the destructor skips stop and goes straight to
    // closing the handle.
    release(process);
    SetLastError(error);
    return nullptr;
}
