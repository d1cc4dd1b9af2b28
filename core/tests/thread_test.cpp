// Library threads: start, finish, the registry, runnables and failed starts.
#include <gtest/gtest.h>

#include "core/mthread.h"
#include "core/process_locks.h"
#include "test_threads.h"

namespace {

class counting_runnable : public mRunnable {
public:
    void run() override
    {
        tsection_guard guard(lock);
        ++runs;
        seen_thread = mThread::current_thread();
    }
    tcritical_section lock;
    int runs = 0;
    mThread* seen_thread = nullptr;
};

} // namespace

TEST(Thread, RunsAndFinishes)
{
    mThread* seen = nullptr;
    lambda_thread* t = new lambda_thread([&] { seen = mThread::current_thread(); });
    EXPECT_FALSE(t->started());
    EXPECT_EQ(nullptr, mThread::current_thread());
    ASSERT_TRUE(t->start(false));
    ASSERT_EQ(1, t->wait_finished(10000));
    EXPECT_TRUE(t->finished());
    EXPECT_EQ(0, t->state());
    EXPECT_EQ(t, seen);
    // Never restarted.
    EXPECT_FALSE(t->start(false));
    // The thread dropped its own reference as it ended.
    EXPECT_TRUE(eventually([&] { return t->reference_count() == 1; }));
    release(t);
}

TEST(Thread, SecondStartOfARunningThreadDropsTheCallersReference)
{
    test_event go;
    lambda_thread* t = new lambda_thread([&] { go.wait(); });
    ASSERT_TRUE(t->start(false));
    add_ref(t);
    int before = t->reference_count();
    EXPECT_TRUE(t->start(true));
    EXPECT_EQ(before - 1, t->reference_count());
    go.set();
    EXPECT_TRUE(join_thread(t));
}

TEST(Thread, StartWithReleaseHandsTheReferenceOver)
{
    test_event done;
    lambda_thread* t = new lambda_thread([&] { done.set(); });
    ASSERT_TRUE(t->start(true));
    // The thread owns the last reference now and destroys its object.
    EXPECT_TRUE(done.wait());
}

TEST(Thread, RunsItsRunnable)
{
    counting_runnable* r = new counting_runnable;
    mThread* t = new mThread(r);
    EXPECT_EQ(2, r->reference_count());
    ASSERT_TRUE(t->start(false));
    ASSERT_EQ(1, t->wait_finished(10000));
    {
        tsection_guard guard(r->lock);
        EXPECT_EQ(1, r->runs);
        EXPECT_EQ(t, r->seen_thread);
    }
    ASSERT_TRUE(eventually([&] { return t->reference_count() == 1; }));
    release(t);
    EXPECT_EQ(1, r->reference_count());
    release(r);
}

TEST(Thread, FailedStartWakesTheWaiters)
{
    lambda_thread* t = new lambda_thread([] {});
    t->parameters.stack_kib = INT32_MAX; // 2 TiB of stack: no system gives it
    EXPECT_FALSE(t->start(false));
    EXPECT_TRUE(t->finished());
    EXPECT_EQ(2, t->state());
    EXPECT_NE(0, t->start_error());
    EXPECT_EQ(t->start_error(), t->parameters.error);
    EXPECT_EQ(1, t->wait_finished(-1));
    EXPECT_FALSE(t->start(false));
    EXPECT_EQ(1, t->reference_count());
    release(t);
}

TEST(Thread, ManyThreadsRecycleTheirRecords)
{
    const int n = 40;
    std::vector<lambda_thread*> threads;
    event_log ran;
    for (int i = 0; i < n; ++i)
        threads.push_back(start_thread([&, i] {
            if (mThread::current_thread())
                ran.add(i);
        }));
    for (lambda_thread* t : threads)
        EXPECT_TRUE(join_thread(t));
    EXPECT_EQ(static_cast<size_t>(n), ran.size());
}

TEST(OsThread, WithoutRecordOrParameters)
{
    test_event ran;
    ASSERT_TRUE(create_os_thread(nullptr, [](void* e) { static_cast<test_event*>(e)->set(); }, &ran,
                                 nullptr));
    EXPECT_TRUE(ran.wait());
}

namespace {
using lock_loader_lock = LONG(NTAPI*)(ULONG flags, ULONG* disposition, ULONG_PTR* cookie);
using unlock_loader_lock = LONG(NTAPI*)(ULONG flags, ULONG_PTR cookie);
} // namespace

// start pins the module (which takes the loader lock) before it takes the
// thread registry lock: a start that waits for the loader lock leaves the
// registry free, so a thread inside a DLL entry point can still use monitors.
TEST(Thread, StartWaitsForTheLoaderLockOutsideTheRegistryLock)
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto lock = reinterpret_cast<lock_loader_lock>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
    auto unlock =
        reinterpret_cast<unlock_loader_lock>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
    if (!lock || !unlock)
        GTEST_SKIP() << "no LdrLockLoaderLock";

    // The starter runs before the loader lock is taken: a new thread needs
    // it to begin.
    test_event ready, locked, unlock_now, go, started;
    bool start_result = false;
    lambda_thread* starter = start_thread([&] {
        ready.set();
        go.wait();
        lambda_thread* t = new lambda_thread([] {});
        start_result = t->start(true);
        started.set();
    });
    ASSERT_TRUE(ready.wait());
    lambda_thread* loader_holder = start_thread([&] {
        ULONG disposition = 0;
        ULONG_PTR cookie = 0;
        lock(0, &disposition, &cookie);
        locked.set();
        unlock_now.wait();
        unlock(0, cookie);
    });
    ASSERT_TRUE(locked.wait());
    go.set();
    Sleep(200);  // the starter is now waiting for the loader lock
    EXPECT_FALSE(started.is_set());
    bool registry_free = false;
    CRITICAL_SECTION* registry = thread_registry_lock().section().native();
    for (int i = 0; i < 30 && !registry_free; ++i) {
        if (TryEnterCriticalSection(registry)) {
            LeaveCriticalSection(registry);
            registry_free = true;
        } else {
            Sleep(10);
        }
    }
    EXPECT_TRUE(registry_free);
    unlock_now.set();
    EXPECT_TRUE(started.wait());
    EXPECT_TRUE(start_result);
    EXPECT_TRUE(join_thread(loader_holder));
    EXPECT_TRUE(join_thread(starter));
}
