// Reference counts, link pairs and the link collector.
#include <gtest/gtest.h>

#include <string>

#include "core/process_locks.h"
#include "core/tref_object.h"
#include "core/twin32.h"

namespace {

// Counts destructions and when the last one happened; the collector
// destroys on its own thread.
class destruction_log {
public:
    void note()
    {
        tsection_guard guard(lock_);
        ++count_;
        last_ = GetTickCount64();
    }
    int count()
    {
        tsection_guard guard(lock_);
        return count_;
    }
    ULONGLONG last_time()
    {
        tsection_guard guard(lock_);
        return last_;
    }

private:
    tcritical_section lock_;
    int count_ = 0;
    ULONGLONG last_ = 0;
};

class probe : public tref_object {
public:
    explicit probe(destruction_log& log) : log_(log) {}
    ~probe() override { log_.note(); }

private:
    destruction_log& log_;
};

// An object that takes part in a cycle through its one link, like a serial
// port and its stream.
class linked_probe : public tref_object {
public:
    explicit linked_probe(destruction_log& log) : log_(log) { register_link(&link); }
    ~linked_probe() override
    {
        unregister_link(&link);
        log_.note();
    }
    tref_link link;

private:
    destruction_log& log_;
};

// Polls for up to timeout_ms; true as soon as the log shows n destructions.
bool wait_for_destructions(destruction_log& log, int n, DWORD timeout_ms)
{
    ULONGLONG end = GetTickCount64() + timeout_ms;
    while (log.count() < n) {
        if (GetTickCount64() >= end)
            return false;
        Sleep(20);
    }
    return true;
}

} // namespace

TEST(RefObject, LastReleaseDestroysOnce)
{
    destruction_log log;
    probe* p = new probe(log);
    EXPECT_EQ(1, p->reference_count());
    add_ref(p);
    release(p);
    EXPECT_EQ(0, log.count());
    EXPECT_EQ(1, p->reference_count());
    release(p);
    EXPECT_EQ(1, log.count());
    release(static_cast<tref_object*>(nullptr));
    add_ref(nullptr);
}

TEST(RefObject, AddRefIfAliveRefusesAfterLastRelease)
{
    destruction_log log;
    probe* p = new probe(log);
    EXPECT_TRUE(add_ref_if_alive(p));
    EXPECT_EQ(2, p->reference_count());
    release(p);
    release(p);
    EXPECT_FALSE(add_ref_if_alive(nullptr));
}

TEST(RefObject, ReplaceRefTakesNewBeforeReleasingOld)
{
    destruction_log log;
    probe* a = new probe(log);
    tref_object* field = nullptr;
    replace_ref(field, static_cast<tref_object*>(a));
    EXPECT_EQ(2, a->reference_count());
    // Storing the same object again must not destroy it on the way.
    replace_ref(field, field);
    EXPECT_EQ(0, log.count());
    release(a);
    release_and_clear(field);
    EXPECT_EQ(nullptr, field);
    EXPECT_EQ(1, log.count());
}

TEST(RefLink, PairingAPairedLinkChangesNothing)
{
    destruction_log log;
    probe* x = new probe(log);
    probe* y = new probe(log);
    probe* z = new probe(log);
    tref_link a, b, c;
    register_link(&a);
    register_link(&b);
    register_link(&c);
    pair_links(&a, x, &b, y);
    EXPECT_EQ(2, x->reference_count());
    EXPECT_EQ(2, y->reference_count());
    EXPECT_EQ(&b, a.peer);
    EXPECT_EQ(&a, b.peer);

    pair_links(&a, x, &c, z);
    EXPECT_EQ(&b, a.peer);
    EXPECT_EQ(nullptr, c.peer);
    EXPECT_EQ(nullptr, c.held);
    EXPECT_EQ(1, z->reference_count());
    EXPECT_EQ(2, x->reference_count());

    // A paired link keeps what it holds when unregistered; break the pair
    // by hand so the test leaves nothing behind.
    unregister_link(&a);
    unregister_link(&b);
    unregister_link(&c);
    EXPECT_EQ(2, x->reference_count());
    release(a.held);
    release(b.held);
    release(x);
    release(y);
    release(z);
    EXPECT_EQ(3, log.count());
}

TEST(RefLink, UnregisteringAnUnpairedLinkReleasesItsObjectOnce)
{
    destruction_log log;
    probe* x = new probe(log);
    probe* y = new probe(log);
    tref_link a, b;
    register_link(&a);
    register_link(&b);
    pair_links(&a, x, &b, y); // a now holds y, b holds x
    // Unpair by hand to reach the state of a link that holds without a peer.
    {
        tsection_guard guard(reference_lock().section());
        a.peer = nullptr;
        b.peer = nullptr;
    }
    unregister_link(&a);
    EXPECT_EQ(nullptr, a.held);
    EXPECT_EQ(1, y->reference_count());
    unregister_link(&a);
    EXPECT_EQ(1, y->reference_count());
    unregister_link(&b);
    EXPECT_EQ(1, x->reference_count());
    release(x);
    release(y);
    EXPECT_EQ(2, log.count());
}

// Which end of a pair the outside world still holds.
enum class outside { none, first, second };

class LinkCollector : public ::testing::TestWithParam<outside> {};

TEST_P(LinkCollector, DestroysAPairOnlyWhenNothingElseHoldsIt)
{
    destruction_log log;
    linked_probe* port = new linked_probe(log);
    linked_probe* stream = new linked_probe(log);
    EXPECT_TRUE(link_collector_started());
    pair_links(&port->link, port, &stream->link, stream);
    tref_object* held = GetParam() == outside::first    ? port
                        : GetParam() == outside::second ? stream
                                                        : nullptr;
    add_ref(held);
    release(port);
    release(stream);
    if (held) {
        // Collections pass, here and on the collector thread; the outside
        // reference keeps both alive.
        run_link_collection();
        run_link_collection();
        Sleep(1200);
        EXPECT_EQ(0, log.count());
        release(held);
    }
    EXPECT_TRUE(wait_for_destructions(log, 2, 10000)) << "pair still alive";
    EXPECT_EQ(2, log.count());
}

INSTANTIATE_TEST_SUITE_P(Holders, LinkCollector,
                         ::testing::Values(outside::none, outside::first, outside::second),
                         [](const ::testing::TestParamInfo<outside>& info) {
                             return info.param == outside::none    ? std::string("NoOutsideReference")
                                    : info.param == outside::first ? std::string("FirstEndHeld")
                                                                   : std::string("SecondEndHeld");
                         });

TEST(LinkCollector, CollectsAboutOnceASecond)
{
    destruction_log log;
    auto release_pair = [&] {
        linked_probe* port = new linked_probe(log);
        linked_probe* stream = new linked_probe(log);
        pair_links(&port->link, port, &stream->link, stream);
        release(port);
        release(stream);
    };
    // A released pair goes with the next collection: within about a second.
    // The upper bounds leave room for a loaded machine; a collector that
    // never ran, or slept far longer, misses them.
    release_pair();
    ULONGLONG released = GetTickCount64();
    ASSERT_TRUE(wait_for_destructions(log, 2, 10000));
    ULONGLONG first = log.last_time();
    EXPECT_LE(first - released, 5000u);
    // The collection after it starts 1000 ms after that one ended. Both
    // times are taken on the collector thread, so a slow test thread can
    // only make the gap longer.
    release_pair();
    released = GetTickCount64();
    ASSERT_TRUE(wait_for_destructions(log, 4, 10000));
    ULONGLONG second = log.last_time();
    EXPECT_LE(second - released, 5000u);
    EXPECT_GE(second - first, 900u);
}

TEST(LinkCollector, DirectCollectionLeavesReferencedObjects)
{
    destruction_log log;
    linked_probe* port = new linked_probe(log);
    linked_probe* stream = new linked_probe(log);
    pair_links(&port->link, port, &stream->link, stream);
    release(stream);
    run_link_collection();
    run_link_collection();
    EXPECT_EQ(0, log.count());
    EXPECT_EQ(2, port->reference_count());
    release(port);
    run_link_collection();
    EXPECT_TRUE(wait_for_destructions(log, 2, 5000));
}
