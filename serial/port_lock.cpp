/*
 * Counts the threads waiting around each entry to the section, so a thread that has just left can
 * tell whether to hold back and when someone else got in.
 */
#include "serial/port_lock.h"

void tport_lock::enter(bool reader)
{
    {
        tsection_guard guard(count_lock_);
        ++waiting_;
        if (reader)
            ++readers_waiting_;
    }
    section_->enter();
    tsection_guard guard(count_lock_);
    --waiting_;
    if (reader)
        --readers_waiting_;
    ++entries_;
}

void tport_lock::leave()
{
    section_->leave();
}

bool tport_lock::yield_to_waiters(bool readers)
{
    // Called with count_lock_ held.
    auto others = [&] { return readers ? waiting_ : waiting_ - readers_waiting_; };
    uint32_t seen;
    {
        tsection_guard guard(count_lock_);
        if (others() == 0)
            return false;
        // The wait compares entries, not waiters: if the thread let in queues again at once,
        // waiting_ may read 1 before and after, but entries_ has gone from 7 to 8.
        seen = entries_;
    }
    for (int round = 0; round < 50; ++round) {
        Sleep(round == 0 ? 0 : 1);
        tsection_guard guard(count_lock_);
        if (entries_ != seen || others() == 0)
            break;
    }
    return true;
}

int32_t tport_lock::waiting()
{
    tsection_guard guard(count_lock_);
    return waiting_;
}

int32_t tport_lock::readers_waiting()
{
    tsection_guard guard(count_lock_);
    return readers_waiting_;
}

void tport_lock::use_section(tport_section* section)
{
    section_ = section ? section : &own_;
}
