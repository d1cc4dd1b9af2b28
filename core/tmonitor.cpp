/*
 * Passes a monitor from thread to thread through linked nodes. lock_ guards the queues, the owner
 * and the depth, and is let go before a thread blocks. A releasing thread makes the next node the
 * owner before waking it, so a newcomer cannot slip in between; tlock instead wakes a waiter that
 * has to compete again. wait, notify_all and exit act only for the owner, so callers enter first.
 */
#include "core/tmonitor.h"

#include "core/thread_registry.h"
#include "core/ttime.h"

// Threads block on their own wait blocks: a monitor owns no handle.
tmonitor::tmonitor() = default;

tmonitor::~tmonitor() = default;

void tmonitor::append(monitor_node*& queue, monitor_node* node)
{
    // A node has a single next field, so it may be on only one queue at a time. Walking the
    // address of each link makes the empty queue an ordinary case.
    node->next = nullptr;
    monitor_node** p = &queue;
    while (*p)
        p = &(*p)->next;
    *p = node;
}

monitor_node* tmonitor::pop(monitor_node*& queue)
{
    monitor_node* n = queue;
    if (n) {
        queue = n->next;
        n->next = nullptr;
    }
    return n;
}

bool tmonitor::remove(monitor_node*& queue, monitor_node* node)
{
    for (monitor_node** p = &queue; *p; p = &(*p)->next) {
        if (*p == node) {
            *p = node->next;
            node->next = nullptr;
            return true;
        }
    }
    return false;
}

bool tmonitor::caller_owns() const
{
    return owner_ && owner_->thread_id == GetCurrentThreadId();
}

// Under the monitor's lock, with no owner.
void tmonitor::grant_next()
{
    monitor_node* n = pop(reentry_queue_);
    if (!n)
        n = pop(entry_queue_);
    if (!n)
        return;
    // Ownership and depth are settled before the thread wakes: one that waited at depth 3 gets 3
    // back, one queued by enter gets 1. With both queues empty, owner_ stays null and the next
    // enter takes the monitor directly.
    owner_ = n;
    hold_count_ = n->saved_hold_count;
    signal_node(n, 2);
}

void tmonitor::enter()
{
    lock_.enter();
    if (caller_owns()) {
        ++hold_count_;
        lock_.leave();
        return;
    }
    monitor_node* n = take_monitor_node();
    if (!owner_) {
        n->state = 2;
        owner_ = n;
        hold_count_ = 1;
        lock_.leave();
        return;
    }
    n->saved_hold_count = 1;
    append(entry_queue_, n);
    lock_.leave();
    wait_for_grant(n);
}

void tmonitor::exit()
{
    monitor_node* done = nullptr;
    {
        tsection_guard guard(lock_);
        if (!caller_owns())
            return;
        if (--hold_count_ > 0)
            return;
        // The node is remembered before grant_next overwrites owner_, and goes back only once no
        // field of the monitor refers to it.
        done = owner_;
        owner_ = nullptr;
        grant_next();
    }
    return_monitor_node(done);
}

bool tmonitor::wait(int64_t timeout_ms)
{
    monitor_node* n;
    {
        tsection_guard guard(lock_);
        if (!caller_owns())
            return false;
        n = owner_;
        n->saved_hold_count = hold_count_;
        EnterCriticalSection(&n->wait->lock);
        // The state left by the last grant must be cleared before the node joins wait_set_;
        // clearing it later could wipe out a notification or a new grant.
        n->state = 0;
        LeaveCriticalSection(&n->wait->lock);
        append(wait_set_, n);
        owner_ = nullptr;
        hold_count_ = 0;
        grant_next();
    }
    wait_for_notification(n, timeout_ms);
    {
        tsection_guard guard(lock_);
        // A node still in wait_set_ was not notified and has to queue itself. If notify_all
        // already moved it, remove finds nothing and it is not queued twice.
        if (remove(wait_set_, n))
            append(reentry_queue_, n); // timed out or interrupted
        // With no owner there is no coming exit to grant the monitor, so this thread does it,
        // perhaps to itself; otherwise wait_for_grant could block for ever.
        if (!owner_)
            grant_next();
    }
    wait_for_grant(n);
    return !take_interrupted(n);
}

void tmonitor::notify_all()
{
    tsection_guard guard(lock_);
    if (!caller_owns())
        return;
    while (monitor_node* n = pop(wait_set_)) {
        // Notified threads only change queues here; they get the monitor one by one, after the
        // caller has released it.
        append(reentry_queue_, n);
        signal_node(n, 1);
    }
}

int tmonitor::wait_for_flag(int64_t timeout_ms)
{
    // Taken before enter, so time spent getting the monitor counts against the timeout.
    int64_t start = tick_millis();
    enter();
    for (;;) {
        {
            // The monitor is owned from this check until wait gives it up, and set_flag needs the
            // monitor too, so the flag cannot be set unnoticed in between.
            tsection_guard guard(lock_);
            if (flag_)
                break;
        }
        int64_t remaining = -1;
        if (timeout_ms == 0) {
            exit();
            return 0;
        }
        if (timeout_ms > 0) {
            int64_t elapsed = tick_millis() - start;
            if (elapsed >= timeout_ms) {
                exit();
                return 0;
            }
            // Each round waits only for what is left: with a timeout of 500 and 200 elapsed, 300.
            // A wakeup without the flag does not restart the time.
            remaining = timeout_ms - elapsed;
        }
        if (!wait(remaining)) {
            exit();
            return -1;
        }
    }
    exit();
    return 1;
}

void tmonitor::set_flag()
{
    enter();
    {
        tsection_guard guard(lock_);
        flag_ = true;
    }
    notify_all();
    exit();
}

bool tmonitor::flag()
{
    tsection_guard guard(lock_);
    return flag_;
}

bool tmonitor::owned_by_caller()
{
    tsection_guard guard(lock_);
    return caller_owns();
}

int32_t tmonitor::hold_count_of_caller()
{
    tsection_guard guard(lock_);
    return caller_owns() ? hold_count_ : 0;
}

void tmonitor::queue_lengths(int& entering, int& waiting, int& reentering)
{
    tsection_guard guard(lock_);
    auto length = [](monitor_node* q) {
        int n = 0;
        for (; q; q = q->next)
            ++n;
        return n;
    };
    entering = length(entry_queue_);
    waiting = length(wait_set_);
    reentering = length(reentry_queue_);
}

tlock::tlock() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

void tlock::acquire()
{
    DWORD me = GetCurrentThreadId();
    tsection_guard guard(lock_);
    if (hold_count_ == 0 || owner_id_ == me) {
        owner_id_ = me;
        ++hold_count_;
        return;
    }
    // lock_ is given up only around the wait and is held again at every return, as the guard's
    // destructor expects. A thread that calls acquire meanwhile may take the lock first, hence the
    // loop.
    for (;;) {
        ++waiting_;
        ResetEvent(event_.get());
        lock_.leave();
        WaitForSingleObject(event_.get(), INFINITE);
        lock_.enter();
        // A signal dropped here is not missed: either the lock is free and this thread takes it,
        // or its holder will signal on release because the remaining waiters are counted.
        ResetEvent(event_.get());
        --waiting_;
        if (hold_count_ == 0) {
            owner_id_ = me;
            hold_count_ = 1;
            return;
        }
    }
}

void tlock::release()
{
    tsection_guard guard(lock_);
    if (hold_count_ == 0 || owner_id_ != GetCurrentThreadId())
        return;
    if (--hold_count_ == 0) {
        owner_id_ = 0;
        // Waiters count themselves under lock_ before they wait; signalling
        // no one would cost a kernel call on every uncontended release.
        if (waiting_ > 0)
            SetEvent(event_.get());
    }
}
