/*
 * Runs process objects on real children started from the program named by NUV_PROCESS_CHILD, first
 * through their own methods and then through process_op, which reaches them by native handle. Each
 * child has two handles: one goes to newProcess, which takes it over, and the other stays with the
 * test to see whether the child still runs and to end it. The tests also count references, since a
 * waiter thread, a waiting call and the native handle can each outlive one another. Short sleeps
 * give a thread time to enter its wait before the next step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/tests/test_threads.h"
#include "files/process_op.h"
#include "files/tprocess.h"

namespace {

// A child of process_child.exe; a second handle of it ends the child at the
// end of the test whatever happened.
struct child {
    // Not closed by this struct: newProcess takes it over, even when it fails.
    HANDLE handle = nullptr; // for the process object
    thandle own;

    // If the child cannot be started, handle stays null and the test has to check for that.
    child(int code, const char* delay)
    {
        std::string path = NUV_PROCESS_CHILD;
        // The path is widened byte by byte, which holds for ASCII paths. The quotes keep a path
        // with spaces as one argument.
        std::wstring line = L"\"" + std::wstring(path.begin(), path.end()) + L"\" " +
                            std::to_wstring(code) + L" " + std::wstring(delay, delay + strlen(delay));
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        // CreateProcessW may write into the command line, so it gets the string's own storage and
        // not a constant.
        if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                            nullptr, &si, &pi))
            return;
        CloseHandle(pi.hThread);
        handle = pi.hProcess;
        // A separate handle stays valid after the process object has closed the first one.
        HANDLE copy = nullptr;
        DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        own.reset(copy);
    }
    ~child()
    {
        if (own.valid())
            TerminateProcess(own.get(), 1);
    }
    // A process handle becomes signalled when the process ends, so a wait of zero that times out
    // means it is still running.
    bool running() { return WaitForSingleObject(own.get(), 0) == WAIT_TIMEOUT; }
};

// Waits for the process within a bound, so a fault fails instead of hanging.
int32_t wait_code(tprocess* p)
{
    // Both start with values the checks would refuse, so a call that leaves them unwritten is
    // noticed.
    int32_t code = -12345;
    bool interrupted = true;
    EXPECT_TRUE(p->waitFor(20000, code, interrupted));
    EXPECT_FALSE(interrupted);
    return code;
}

TEST(Process, ExitCodesAsReported)
{
    // 259 is STILL_ACTIVE, the value Windows also reports for a running process; a child that
    // really ends with it is reported as 0. -2 travels as an unsigned DWORD and must come back
    // negative.
    struct {
        int code;
        int32_t reported;
    } cases[] = {{3, 3}, {0, 0}, {259, 0}, {-2, -2}, {1000000, 1000000}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.code);
        child kid(c.code, "0");
        ASSERT_NE(kid.handle, nullptr);
        tref_ptr<win32_process> p(newProcess(kid.handle));
        ASSERT_TRUE(p);
        EXPECT_EQ(wait_code(p.get()), c.reported);
        // Asking must not use the code up, so both ways of asking are repeated.
        for (int again = 0; again < 2; ++again) {
            int32_t code = -12345;
            EXPECT_TRUE(p->exitValue(code));
            EXPECT_EQ(code, c.reported);
            bool interrupted = true;
            code = -12345;
            EXPECT_TRUE(p->waitFor(0, code, interrupted)) << "an ended process answers without waiting";
            EXPECT_EQ(code, c.reported);
        }
    }
}

TEST(Process, RunningThenDestroyed)
{
    child kid(5, "never");
    tref_ptr<win32_process> p(newProcess(kid.handle));
    ASSERT_TRUE(p);
    int32_t code = 77;
    EXPECT_FALSE(p->exitValue(code));
    EXPECT_EQ(code, 77) << "the code is left alone while running";
    bool interrupted = true;
    EXPECT_FALSE(p->waitFor(100, code, interrupted));
    EXPECT_FALSE(interrupted);
    EXPECT_FALSE(p->waitFor(0, code, interrupted));
    p->destroy();
    // A destroyed child reports -1. The wait is needed because ending a process takes effect after
    // the call has returned.
    EXPECT_EQ(wait_code(p.get()), -1);
}

TEST(Process, StreamHandlesOfAShellChild)
{
    child kid(0, "0");
    tref_ptr<win32_process> p(newProcess(kid.handle));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->getStreamHandle(0), 0);
    EXPECT_EQ(p->getStreamHandle(1), 0);
    EXPECT_EQ(p->getStreamHandle(2), 0);
    EXPECT_EQ(p->getStreamHandle(3), -1);
    EXPECT_EQ(p->getStreamHandle(-1), -1);
}

TEST(Process, ReleasedWhileRunningEndsTheWaiterNotTheChild)
{
    child kid(0, "never");
    win32_process* p = newProcess(kid.handle);
    ASSERT_NE(p, nullptr);
    win32_waiter* w = p->waiter;
    // Keeps the waiter alive so that it can still be looked at once its process object is gone.
    add_ref(w);
    EXPECT_FALSE(w->finished());
    release(p);
    EXPECT_EQ(w->wait_finished(10000), 1) << "the waiter thread ends with its process object";
    EXPECT_EQ(w->process, nullptr);
    release(w);
    // Gives a wrongly ended child time to disappear before the check.
    Sleep(50);
    EXPECT_TRUE(kid.running());
}

TEST(Process, ReleasedRightAfterStartStopsTheWaiterSynchronously)
{
    // Whether the waiter has started, waits or has finished, the destructor
    // returns only when it has left the process.
    for (int i = 0; i < 20; ++i) {
        child kid(0, i % 2 ? "0" : "never");
        win32_process* p = newProcess(kid.handle);
        ASSERT_NE(p, nullptr);
        // Rounds 1, 5, 9 and so on let the short child end and its waiter finish first. Even
        // rounds meet a child that does not end, and rounds 3, 7 and so on release at once while
        // the child is ending.
        if (i % 4 == 1)
            Sleep(20);
        release(p);
    }
}

TEST(Process, SeveralWaitersAllGetTheCode)
{
    child kid(3, "300");
    tref_ptr<win32_process> p(newProcess(kid.handle));
    ASSERT_TRUE(p);
    int32_t codes[3] = {-1, -1, -1};
    lambda_thread* threads[3];
    // The index is captured by value because the loop goes on changing it; each thread writes its
    // own slot, so no lock is needed.
    for (int i = 0; i < 3; ++i)
        threads[i] = start_thread([&, i] {
            bool interrupted = false;
            p->waitFor(-1, codes[i], interrupted);
        });
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(join_thread(threads[i], 20000));
        EXPECT_EQ(codes[i], 3);
    }
}

TEST(Process, InterruptedWait)
{
    child kid(0, "never");
    tref_ptr<win32_process> p(newProcess(kid.handle));
    ASSERT_TRUE(p);
    bool done = false, interrupted = false;
    int32_t code = 55;
    lambda_thread* t = start_thread([&] { done = p->waitFor(-1, code, interrupted); });
    Sleep(100);
    t->interrupt();
    EXPECT_TRUE(join_thread(t, 10000));
    EXPECT_FALSE(done);
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(code, 55);
    // op 1 turns it into InterruptedException with result 0.
    native_handle h = native_handle_of(p.get());
    process_op_outcome outcome;
    // A value no outcome here uses, so the 0 below must have been written by the call.
    outcome.result = 99;
    t = start_thread([&] { outcome = process_op(h, 1); });
    Sleep(100);
    t->interrupt();
    EXPECT_TRUE(join_thread(t, 10000));
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.exception, process_op_exception::interrupted);
}

// Ownership of the handle passes even on failure, so the caller has nothing left to close. Closing
// a process handle does not end the process, hence the child still runs.
TEST(Process, AWaiterThatCannotStartGivesNoProcess)
{
    child kid(0, "never");
    thread_parameters impossible;
    impossible.stack_kib = 0x7fffffff; // a 2 TiB stack
    HANDLE handle = kid.handle;
    EXPECT_EQ(newProcess(handle, &impossible), nullptr);
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(handle, &flags)) << "the handle is closed";
    EXPECT_TRUE(kid.running());
}

// The codes as seen here: 2 asks for the exit code, 1 waits for the end, 0 destroys the child and
// -1 gives back the reference behind the handle. Unknown codes answer 0 without an exception.
TEST(ProcessOp, CodesOnARunningAndAnEndedChild)
{
    child kid(3, "never");
    win32_process* p = newProcess(kid.handle);
    ASSERT_NE(p, nullptr);
    native_handle h = native_handle_of(p);
    ASSERT_NE(h, 0);
    process_op_outcome o = process_op(h, 2);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.exception, process_op_exception::still_running);
    for (int op : {3, -2, 100, 0x7fffffff}) {
        o = process_op(h, op);
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.exception, process_op_exception::none);
    }
    EXPECT_TRUE(kid.running()) << "unknown codes do nothing";
    o = process_op(h, 0);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.exception, process_op_exception::none);
    // Waits for the end first, so that op 2 after it finds a code and does not answer
    // still_running.
    o = process_op(h, 1);
    EXPECT_EQ(o.result, -1);
    o = process_op(h, 2);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.exception, process_op_exception::none);
    o = process_op(h, -1);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(native_object_of(h), nullptr) << "the Java side held the last reference";
}

TEST(ProcessOp, HandlesThatNameNoProcess)
{
    // Another kind of object under a handle, as a stream's or a port's.
    terror* other = new terror(text_view("not a process"));
    native_handle h = native_handle_of(other);
    ASSERT_NE(h, 0);
    for (native_handle handle : {h, 0, -1}) {
        for (int op : {-1, 0, 1, 2, 5}) {
            process_op_outcome o = process_op(handle, op);
            EXPECT_EQ(o.result, 0);
            EXPECT_EQ(o.exception, process_op_exception::none);
        }
    }
    EXPECT_EQ(other->reference_count(), 1) << "op -1 gave back a reference that was not a process's";
    release(other);
}

TEST(ProcessOp, ReleasedHandleNamesNoProcess)
{
    child kid(0, "never");
    win32_process* p = newProcess(kid.handle);
    ASSERT_NE(p, nullptr);
    native_handle h = native_handle_of(p);
    // The count goes from 2 to 1 at the first op -1, so the object lives on while its handle is
    // already dead. Later calls must go by the handle's state, not by whether the object still
    // exists.
    add_ref(p); // as a call in progress on another thread would
    EXPECT_EQ(process_op(h, -1).result, 0);
    EXPECT_EQ(p->reference_count(), 1);
    for (int op : {-1, 0, 1, 2}) {
        process_op_outcome o = process_op(h, op);
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.exception, process_op_exception::none) << op;
    }
    EXPECT_EQ(p->reference_count(), 1) << "a second op -1 gave back another reference";
    EXPECT_TRUE(kid.running()) << "op 0 on a released handle destroyed the child";
    release(p);
}

TEST(ProcessOp, GivenBackWhileAnotherThreadWaits)
{
    child kid(3, "400");
    win32_process* p = newProcess(kid.handle);
    ASSERT_NE(p, nullptr);
    native_handle h = native_handle_of(p);
    process_op_outcome waited;
    lambda_thread* t = start_thread([&] { waited = process_op(h, 1); });
    // The other thread should be inside op 1 before the reference is given back; from then on its
    // own reference is what keeps the object.
    Sleep(100);
    EXPECT_EQ(process_op(h, -1).result, 0);
    EXPECT_TRUE(join_thread(t, 20000));
    EXPECT_EQ(waited.result, 3) << "the waiting call kept the object";
    EXPECT_EQ(native_object_of(h), nullptr);
}

} // namespace
