/*
 * Checks that an integer handle leads back to its object only while that object lives. The tests
 * make reference-counted objects, ask native_handle_of for a handle and look it up again with
 * native_object_of or the typed native_object_as, where a successful lookup adds a reference that
 * must be dropped. They go from one object's life through forged and stale handles and a lookup
 * inside a destructor to four threads sharing handles.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "bridge/native_handle.h"

namespace {

class tagged : public tref_object {
public:
    explicit tagged(int tag) : tag(tag) {}
    int tag;
};

class other_kind : public tref_object {};

// Looks itself up while it is being destroyed.
class self_checking : public tref_object {
public:
    ~self_checking() override
    {
        found_while_dying = native_object_of(handle) != nullptr;
        handle_while_dying = native_handle_of(this);
    }
    native_handle handle = 0;
    static bool found_while_dying;
    static native_handle handle_while_dying;
};
// Both statics start at values the test rejects, so it also fails when the destructor never runs.
bool self_checking::found_while_dying = true;
native_handle self_checking::handle_while_dying = -1;

TEST(NativeHandle, NamesItsObjectWhileItLives)
{
    tagged* object = new tagged(7);
    native_handle h = native_handle_of(object);
    EXPECT_GT(h, 0);
    EXPECT_EQ(h, native_handle_of(object));

    tref_object* found = native_object_of(h);
    EXPECT_EQ(object, found);
    EXPECT_EQ(2, object->reference_count()) << "a lookup hands out a reference";
    release(found);

    tref_ptr<tagged> typed = native_object_as<tagged>(h);
    ASSERT_TRUE(typed);
    EXPECT_EQ(7, typed->tag);
    EXPECT_FALSE(native_object_as<other_kind>(h)) << "never an object of another kind";
    EXPECT_EQ(2, object->reference_count()) << "a refused kind keeps no reference";
    // Brings the count from 2 back to 1, so that the release below is the last one and destroys
    // the object.
    typed.reset();

    release(object);
    EXPECT_EQ(nullptr, native_object_of(h));
}

TEST(NativeHandle, NothingAndForgeriesNameNothing)
{
    EXPECT_EQ(0, native_handle_of(nullptr));
    tagged* object = new tagged(1);
    native_handle h = native_handle_of(object);
    for (native_handle forged : {0, -1, INT32_MIN, INT32_MAX, h + 1, h - 1, h ^ 0x40000000, h | 0xffff,
                                 h & 0x7fff0000}) {
        if (forged == h)
            continue;
        EXPECT_EQ(nullptr, native_object_of(forged)) << forged;
    }
    release(object);
}

TEST(NativeHandle, AStaleHandleStaysDeadWhenItsSlotIsReused)
{
    std::vector<native_handle> stale;
    // Each object dies before the next is made, which gives its slot every chance to be reused;
    // the handle must differ all the same.
    for (int i = 0; i < 2000; ++i) {
        tagged* object = new tagged(i);
        stale.push_back(native_handle_of(object));
        release(object);
    }
    tagged* current = new tagged(-1);
    native_handle live = native_handle_of(current);
    for (native_handle h : stale) {
        EXPECT_NE(live, h);
        EXPECT_EQ(nullptr, native_object_of(h));
    }
    release(current);
}

TEST(NativeHandle, AnObjectBeingDestroyedIsNotHandedOut)
{
    self_checking* object = new self_checking;
    object->handle = native_handle_of(object);
    release(object);
    EXPECT_FALSE(self_checking::found_while_dying);
    EXPECT_EQ(0, self_checking::handle_while_dying);
}

// Threads make, look up and drop objects while others try every handle
// they saw and random ones: a lookup yields the right object or none.
TEST(NativeHandle, ConcurrentUseNeverReachesADeadOrWrongObject)
{
    std::atomic<int> wrong{0};
    std::atomic<native_handle> recent[64];
    for (auto& r : recent)
        r = 0;
    auto worker = [&](int seed) {
        // One generator per thread, since std::mt19937 must not be shared without a lock.
        std::mt19937 random(seed);
        for (int i = 0; i < 3000; ++i) {
            // Tags are unique across threads: i stays below 3000, so seed 2 yields 200000 to
            // 202999 and seed 3 starts at 300000.
            int tag = seed * 100000 + i;
            tagged* object = new tagged(tag);
            native_handle h = native_handle_of(object);
            recent[random() % 64] = h;
            tref_ptr<tagged> back = native_object_as<tagged>(h);
            if (!back || back->tag != tag)
                ++wrong;
            back.reset();
            for (int k = 0; k < 4; ++k) {
                // Odd k takes a handle some thread published, whose object may be dead by now;
                // even k takes a random non-negative number.
                native_handle probe = k % 2 ? recent[random() % 64].load()
                                            : static_cast<native_handle>(random() & 0x7fffffff);
                tref_ptr<tagged> seen = native_object_as<tagged>(probe);
                // An empty result is fine, as the owner may release at any moment. A found object
                // is held by seen, so it can be read and asked for its handle again.
                if (seen && (seen->tag < 0 || native_handle_of(seen.get()) != probe))
                    ++wrong;
            }
            release(object);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t)
        threads.emplace_back(worker, t);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(0, wrong.load());
}

} // namespace
