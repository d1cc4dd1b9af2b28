// Helpers of the concurrency tests: every wait is bounded, so a fault makes
// a test fail instead of hang.
#pragma once
#include <functional>
#include <vector>

#include "core/mthread.h"
#include "core/twin32.h"

// A library thread running a function.
class lambda_thread : public mThread {
public:
    explicit lambda_thread(std::function<void()> f) : f_(std::move(f)) {}
    void run() override { f_(); }

private:
    std::function<void()> f_;
};

// Starts f on a new library thread; the caller keeps one reference.
inline lambda_thread* start_thread(std::function<void()> f)
{
    lambda_thread* t = new lambda_thread(std::move(f));
    t->start(false);
    return t;
}

// Waits up to timeout_ms for the thread to end, then drops the reference.
inline bool join_thread(lambda_thread* t, int64_t timeout_ms = 10000)
{
    bool ended = t->wait_finished(timeout_ms) == 1;
    release(t);
    return ended;
}

// A manual-reset event.
class test_event {
public:
    test_event() : h_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    void set() { SetEvent(h_.get()); }
    bool wait(DWORD timeout_ms = 10000) { return WaitForSingleObject(h_.get(), timeout_ms) == WAIT_OBJECT_0; }
    bool is_set() { return wait(0); }

private:
    thandle h_;
};

// An ordered record of events from several threads.
class event_log {
public:
    void add(int v)
    {
        tsection_guard guard(lock_);
        items_.push_back(v);
    }
    std::vector<int> items()
    {
        tsection_guard guard(lock_);
        return items_;
    }
    size_t size()
    {
        tsection_guard guard(lock_);
        return items_.size();
    }

private:
    tcritical_section lock_;
    std::vector<int> items_;
};

// Polls cond every few milliseconds for up to timeout_ms.
inline bool eventually(const std::function<bool()>& cond, DWORD timeout_ms = 10000)
{
    ULONGLONG end = GetTickCount64() + timeout_ms;
    while (!cond()) {
        if (GetTickCount64() >= end)
            return false;
        Sleep(2);
    }
    return true;
}
