// Monitors and reentrant locks with several threads.
#include <gtest/gtest.h>

#include "core/tmonitor.h"
#include "core/ttime.h"
#include "test_threads.h"
#include "tests/win64/handle_count.h"

#include <memory>
#include <vector>

namespace {

struct queues {
    int entering, waiting, reentering;
};

queues queues_of(tmonitor& m)
{
    queues q;
    m.queue_lengths(q.entering, q.waiting, q.reentering);
    return q;
}

} // namespace

// Objects that are never freed by design (a closed serial port and its
// stream) each hold monitors: a monitor that costs a handle leaks one.
TEST(Monitor, HoldsNoHandle)
{
    // The calling thread's wait block is made on its first monitor.
    tmonitor first;
    first.enter();
    first.exit();
    int before = process_handle_count();
    ASSERT_GT(before, 0);
    std::vector<std::unique_ptr<tmonitor>> monitors;
    for (int i = 0; i < 64; ++i) {
        monitors.emplace_back(new tmonitor);
        tmonitor_guard guard(*monitors.back());
        monitors.back()->set_flag();
        EXPECT_EQ(1, monitors.back()->wait_for_flag(0));
    }
    EXPECT_EQ(before, process_handle_count());
}

TEST(Monitor, ReentryNeedsAsManyExits)
{
    tmonitor m;
    m.enter();
    m.enter();
    EXPECT_EQ(2, m.hold_count_of_caller());
    test_event inside;
    lambda_thread* t = start_thread([&] {
        m.enter();
        inside.set();
        m.exit();
    });
    ASSERT_TRUE(eventually([&] { return queues_of(m).entering == 1; }));
    m.exit();
    EXPECT_TRUE(m.owned_by_caller());
    EXPECT_FALSE(inside.wait(200));
    m.exit();
    EXPECT_FALSE(m.owned_by_caller());
    EXPECT_TRUE(inside.wait());
    EXPECT_TRUE(join_thread(t));
}

TEST(Monitor, NonOwnerCallsDoNothing)
{
    tmonitor m;
    EXPECT_FALSE(m.wait(0));
    m.notify_all();
    m.exit();
    test_event held, done;
    lambda_thread* t = start_thread([&] {
        m.enter();
        held.set();
        done.wait();
        m.exit();
    });
    ASSERT_TRUE(held.wait());
    EXPECT_FALSE(m.owned_by_caller());
    EXPECT_FALSE(m.wait(1000)); // returns at once, not after the timeout
    m.exit();                   // must not release the other thread's hold
    m.notify_all();
    test_event second;
    lambda_thread* u = start_thread([&] {
        m.enter();
        second.set();
        m.exit();
    });
    EXPECT_FALSE(second.wait(200));
    done.set();
    EXPECT_TRUE(second.wait());
    EXPECT_TRUE(join_thread(t));
    EXPECT_TRUE(join_thread(u));
}

TEST(Monitor, ZeroWaitKeepsTheHoldCount)
{
    tmonitor m;
    m.enter();
    m.enter();
    m.enter();
    m.notify_all(); // empty wait set
    EXPECT_TRUE(m.wait(0));
    EXPECT_EQ(3, m.hold_count_of_caller());
    m.exit();
    m.exit();
    m.exit();
    EXPECT_FALSE(m.owned_by_caller());
}

TEST(Monitor, TimedWaitEndsByItself)
{
    tmonitor m;
    tmonitor_guard g(m);
    int64_t start = tick_millis();
    EXPECT_TRUE(m.wait(150));
    EXPECT_GE(tick_millis() - start, 140);
    EXPECT_TRUE(m.owned_by_caller());
    queues q = queues_of(m);
    EXPECT_EQ(0, q.waiting + q.reentering + q.entering);
}

TEST(Monitor, NotifyAllWakesEveryWaiter)
{
    tmonitor m;
    const int n = 5;
    int inside = 0;         // guarded by m
    int woken_holding = 0;  // guarded by m
    std::vector<lambda_thread*> threads;
    for (int i = 0; i < n; ++i) {
        threads.push_back(start_thread([&] {
            m.enter();
            m.enter();
            ++inside;
            if (m.wait(10000) && m.hold_count_of_caller() == 2)
                ++woken_holding;
            m.exit();
            m.exit();
        }));
    }
    ASSERT_TRUE(eventually([&] { return queues_of(m).waiting == n; }));
    int64_t start = tick_millis();
    m.enter();
    EXPECT_EQ(n, inside);
    m.notify_all();
    queues q = queues_of(m);
    EXPECT_EQ(0, q.waiting);
    EXPECT_EQ(n, q.reentering);
    m.exit();
    for (lambda_thread* t : threads)
        EXPECT_TRUE(join_thread(t));
    EXPECT_LT(tick_millis() - start, 5000); // woken, not timed out
    tmonitor_guard g(m);
    EXPECT_EQ(n, woken_holding);
}

TEST(Monitor, ReturningWaitersComeBeforeEnteringThreads)
{
    tmonitor m;
    event_log order;
    m.enter();
    lambda_thread* waiter = start_thread([&] {
        m.enter();
        m.wait(10000);
        order.add(0);
        m.exit();
    });
    // The waiter needs the monitor to start waiting.
    m.exit();
    ASSERT_TRUE(eventually([&] { return queues_of(m).waiting == 1; }));
    m.enter();
    std::vector<lambda_thread*> enterers;
    for (int i = 1; i <= 3; ++i) {
        enterers.push_back(start_thread([&, i] {
            m.enter();
            order.add(i);
            m.exit();
        }));
        ASSERT_TRUE(eventually([&] { return queues_of(m).entering == i; }));
    }
    m.notify_all();
    m.exit();
    EXPECT_TRUE(join_thread(waiter));
    for (lambda_thread* t : enterers)
        EXPECT_TRUE(join_thread(t));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), order.items());
}

TEST(Monitor, TimedOutWaiterReentersBeforeEnteringThreads)
{
    tmonitor m;
    event_log order;
    test_event timed_out_queued;
    m.enter();
    lambda_thread* waiter = start_thread([&] {
        m.enter();
        m.wait(100);
        order.add(0);
        m.exit();
    });
    m.exit();
    ASSERT_TRUE(eventually([&] { return queues_of(m).waiting == 1; }));
    m.enter();
    lambda_thread* enterer = start_thread([&] {
        m.enter();
        order.add(1);
        m.exit();
    });
    ASSERT_TRUE(eventually([&] { return queues_of(m).entering == 1; }));
    // The waiter times out while the monitor is held and queues to re-enter.
    ASSERT_TRUE(eventually([&] { return queues_of(m).reentering == 1; }));
    m.exit();
    EXPECT_TRUE(join_thread(waiter));
    EXPECT_TRUE(join_thread(enterer));
    EXPECT_EQ((std::vector<int>{0, 1}), order.items());
}

TEST(Monitor, WaitForFlag)
{
    tmonitor m;
    EXPECT_EQ(0, m.wait_for_flag(0));
    int64_t start = tick_millis();
    EXPECT_EQ(0, m.wait_for_flag(120));
    EXPECT_GE(tick_millis() - start, 110);
    EXPECT_FALSE(m.owned_by_caller());

    lambda_thread* setter = start_thread([&] {
        Sleep(100);
        m.set_flag();
    });
    EXPECT_EQ(1, m.wait_for_flag(-1));
    EXPECT_TRUE(m.flag());
    EXPECT_EQ(1, m.wait_for_flag(0));
    EXPECT_FALSE(m.owned_by_caller());
    EXPECT_TRUE(join_thread(setter));
}

TEST(Monitor, InterruptedWaitReturnsFalse)
{
    tmonitor m;
    test_event waiting, after_wait;
    int wait_result = 99, flag_result = 99; // read after join
    bool interrupted_again = true;
    lambda_thread* t = start_thread([&] {
        m.enter();
        waiting.set();
        wait_result = m.wait(10000) ? 1 : 0;
        // The flag was taken: the next wait runs normally.
        interrupted_again = !m.wait(0);
        m.exit();
        after_wait.set();
        flag_result = m.wait_for_flag(-1);
    });
    ASSERT_TRUE(waiting.wait());
    ASSERT_TRUE(eventually([&] { return queues_of(m).waiting == 1; }));
    int64_t start = tick_millis();
    t->interrupt();
    ASSERT_TRUE(after_wait.wait(5000));
    ASSERT_TRUE(eventually([&] { return queues_of(m).waiting == 1; })); // in wait_for_flag
    t->interrupt();
    EXPECT_TRUE(join_thread(t, 5000));
    EXPECT_LT(tick_millis() - start, 5000);
    EXPECT_EQ(0, wait_result);
    EXPECT_FALSE(interrupted_again);
    EXPECT_EQ(-1, flag_result);
}

// Every monitor node of a library thread shares its record's one event. A
// thread holding monitor A waits on monitor B while another thread queues
// for A: the notification of B, then the interrupt, reach the waiter each
// once, and A's entrant gets A only when the waiter leaves it.
TEST(Monitor, NestedMonitorsShareTheThreadsEvent)
{
    tmonitor a, b;
    test_event first_back, entrant_inside;
    // Written by the waiter before it ends; read after the join.
    bool notified = false, interrupted = true, clean_after = false, holds_both = false;
    bool entrant_got_in_early = true;
    int64_t notified_ms = -1, interrupted_ms = -1;
    lambda_thread* waiter = start_thread([&] {
        a.enter();
        b.enter();
        int64_t t0 = tick_millis();
        notified = b.wait(8000);
        notified_ms = tick_millis() - t0;
        first_back.set();
        t0 = tick_millis();
        interrupted = !b.wait(8000);
        interrupted_ms = tick_millis() - t0;
        clean_after = b.wait(0);  // the interrupt was taken once
        holds_both = a.hold_count_of_caller() == 1 && b.hold_count_of_caller() == 1;
        entrant_got_in_early = entrant_inside.is_set();
        b.exit();
        a.exit();
    });
    EXPECT_TRUE(eventually([&] { return queues_of(b).waiting == 1; }));
    lambda_thread* entrant = start_thread([&] {
        a.enter();
        entrant_inside.set();
        a.wait(20);  // a timed wait of its own on A, ended by the time-out
        a.exit();
    });
    EXPECT_TRUE(eventually([&] { return queues_of(a).entering == 1; }));
    b.enter();
    b.notify_all();
    b.exit();
    EXPECT_TRUE(first_back.wait());
    EXPECT_TRUE(eventually([&] { return queues_of(b).waiting == 1; }));
    EXPECT_EQ(1, queues_of(a).entering);
    waiter->interrupt();
    EXPECT_TRUE(join_thread(waiter));
    EXPECT_TRUE(entrant_inside.wait());
    EXPECT_TRUE(join_thread(entrant));

    EXPECT_TRUE(notified);
    EXPECT_LT(notified_ms, 6000);
    EXPECT_TRUE(interrupted);
    EXPECT_LT(interrupted_ms, 6000);
    EXPECT_TRUE(clean_after);
    EXPECT_TRUE(holds_both);
    EXPECT_FALSE(entrant_got_in_early);
    queues qa = queues_of(a), qb = queues_of(b);
    EXPECT_EQ(0, qa.entering + qa.waiting + qa.reentering);
    EXPECT_EQ(0, qb.entering + qb.waiting + qb.reentering);
}

TEST(Tlock, ReentryAndHandOver)
{
    tlock l;
    l.acquire();
    l.acquire();
    test_event got;
    lambda_thread* t = start_thread([&] {
        l.release(); // not the holder: nothing happens
        l.acquire();
        got.set();
        l.acquire();
        l.release();
        l.release();
    });
    EXPECT_FALSE(got.wait(150));
    l.release();
    EXPECT_FALSE(got.wait(150));
    l.release();
    EXPECT_TRUE(got.wait());
    EXPECT_TRUE(join_thread(t));
    // Free again for this thread.
    l.acquire();
    l.release();
}

TEST(Tlock, SerialisesSeveralThreads)
{
    tlock l;
    int counter = 0, overlaps = 0, active = 0;
    std::vector<lambda_thread*> threads;
    for (int i = 0; i < 4; ++i)
        threads.push_back(start_thread([&] {
            for (int k = 0; k < 200; ++k) {
                tlock_guard g(l);
                if (++active != 1)
                    ++overlaps;
                ++counter;
                if (k % 50 == 0)
                    Sleep(1);
                --active;
            }
        }));
    for (lambda_thread* t : threads)
        EXPECT_TRUE(join_thread(t));
    EXPECT_EQ(800, counter);
    EXPECT_EQ(0, overlaps);
}

namespace {

// A thread the library did not start, like a Java thread calling in.
struct plain_thread {
    std::function<void()> f;
    test_event done;
};

void run_plain(void* p)
{
    auto* t = static_cast<plain_thread*>(p);
    t->f();
    t->done.set();
}

} // namespace

TEST(Monitor, ThreadsTheLibraryDidNotStart)
{
    tmonitor m;
    const int n = 4;
    int woken = 0; // guarded by m
    std::vector<plain_thread> threads(n);
    for (auto& t : threads) {
        t.f = [&] {
            EXPECT_EQ(nullptr, mThread::current_thread());
            tmonitor_guard g(m);
            if (m.wait(10000))
                ++woken;
        };
        ASSERT_TRUE(create_os_thread(nullptr, run_plain, &t, nullptr));
    }
    ASSERT_TRUE(eventually([&] { return queues_of(m).waiting == n; }));
    {
        tmonitor_guard g(m);
        m.notify_all();
    }
    for (auto& t : threads)
        EXPECT_TRUE(t.done.wait());
    tmonitor_guard g(m);
    EXPECT_EQ(n, woken);
}

TEST(Monitor, ProducerAndConsumersLoseNoWakeUp)
{
    tmonitor m;
    const int items = 400;
    std::vector<int> queue; // guarded by m
    int consumed = 0, sum = 0;
    bool done = false;
    auto consumer = [&] {
        tmonitor_guard g(m);
        for (;;) {
            while (queue.empty() && !done)
                m.wait(10000);
            if (queue.empty())
                return;
            sum += queue.back();
            queue.pop_back();
            ++consumed;
            m.notify_all();
        }
    };
    lambda_thread* c1 = start_thread(consumer);
    lambda_thread* c2 = start_thread(consumer);
    lambda_thread* producer = start_thread([&] {
        for (int i = 1; i <= items; ++i) {
            tmonitor_guard g(m);
            while (queue.size() >= 3)
                m.wait(10000);
            queue.push_back(i);
            m.notify_all();
        }
        tmonitor_guard g(m);
        while (!queue.empty())
            m.wait(10000);
        done = true;
        m.notify_all();
    });
    // Each wait is bounded, so a lost wake-up shows as a stall of 10 s. The
    // run takes about a second here; 8 s leaves room for a loaded machine.
    int64_t start = tick_millis();
    EXPECT_TRUE(join_thread(producer, 30000));
    EXPECT_TRUE(join_thread(c1, 30000));
    EXPECT_TRUE(join_thread(c2, 30000));
    EXPECT_LT(tick_millis() - start, 8000);
    tmonitor_guard g(m);
    EXPECT_EQ(items, consumed);
    EXPECT_EQ(items * (items + 1) / 2, sum);
}
