// Slot orders and field orders of the core's classes that code built against
// another copy of the headers relies on. These tests catch a reordering.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/mthread.h"
#include "core/tests/vtable_slot.h"
#include "core/thashtable.h"
#include "core/tsort.h"

TEST(CoreLayout, HashTableSlotsWithTheDestructorLast)
{
    // The destructor's two entries (complete, deleting) follow clear.
    EXPECT_EQ(0, slot_of(&thashtable::key_equals));
    EXPECT_EQ(1, slot_of(&thashtable::key_hash));
    EXPECT_EQ(2, slot_of(&thashtable::found));
    EXPECT_EQ(3, slot_of(&thashtable::delete_entry));
    EXPECT_EQ(4, slot_of(&thashtable::clear));
}

TEST(CoreLayout, ComparatorSlots)
{
    EXPECT_EQ(0, slot_of(&tcompare_ints::compare));
    EXPECT_EQ(0, slot_of(&tcompare_objects::compare));
    EXPECT_EQ(1, slot_of(&tcompare_objects::compare_objects));
    EXPECT_EQ(1, slot_of(&compareStrings::compare_objects));
    EXPECT_EQ(sizeof(void*), sizeof(tcompare_ints));  // the vtable pointer only
}

struct mthread_layout {
    static std::vector<std::pair<std::string, size_t>> fields(mThread& t)
    {
        const char* base = reinterpret_cast<const char*>(&t);
        auto at = [&](const char* name, const void* field) {
            return std::make_pair(std::string(name), static_cast<size_t>(static_cast<const char*>(field) - base));
        };
        return {at("record", &t.record_),
                at("interrupted", &t.interrupted_),
                at("started", &t.started_),
                at("finished", &t.finished_),
                at("finish monitor", &t.finish_monitor),
                at("second monitor", &t.second_monitor),
                at("runnable", &t.runnable_),
                at("state", &t.state_),
                at("start error", &t.start_error_),
                at("parameters", &t.parameters)};
    }
};

TEST(CoreLayout, ThreadFieldsInOrder)
{
    mThread* t = new mThread();
    auto fields = mthread_layout::fields(*t);
    EXPECT_GE(fields[0].second, sizeof(mRunnable));  // after the base's fields
    for (size_t i = 1; i < fields.size(); ++i)
        EXPECT_LT(fields[i - 1].second, fields[i].second) << fields[i - 1].first << " before " << fields[i].first;
    release(t);
}
