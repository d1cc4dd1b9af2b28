/*
 * Counts the threads that wait for the critical section and the entries made, so that a thread
 * which has just left can watch for another's turn.
 */
#include "serial/port_lock.h"

void tport_lock::enter()
{
    {
        tsection_guard guard(count_lock_);
        ++waiting_;
    }
    section_.enter();
    tsection_guard guard(count_lock_);
    --waiting_;
    ++entries_;
}

void tport_lock::leave()
{
    section_.leave();
}

void tport_lock::yield_to_waiters()
{
    uint32_t seen;
    {
        tsection_guard guard(count_lock_);
        if (waiting_ == 0)
            return;
        seen = entries_;
    }
    for (int round = 0; round < 50; ++round) {
        // The first round only gives up the time slice; the other 49 sleep 1 ms each.
        Sleep(round == 0 ? 0 : 1);
        tsection_guard guard(count_lock_);
        if (entries_ != seen || waiting_ == 0)
            return;
    }
}

int32_t tport_lock::waiting()
{
    tsection_guard guard(count_lock_);
    return waiting_;
}
