/*
 * Runs library threads and supplies the blocks that monitors sleep on. A registry under one lock
 * maps thread ids to records and pools spare records and monitor nodes. start takes a record and
 * creates the OS thread; body links the record in, calls run, announces the end and recycles the
 * record. A node made on a library thread waits on that thread's record, which lets interrupt wake
 * it, while other threads use the node's own block. Where both locks are needed, the registry lock
 * is taken before a wait block's lock.
 */
#include "core/mthread.h"

#include <new>

#include "core/process_locks.h"
#include "core/thread_registry.h"

namespace {

constexpr int registry_buckets = 19;

// Guarded by the thread registry lock.
struct thread_registry {
    thread_record* buckets[registry_buckets];
    thread_record* free_records;
    monitor_node* free_nodes;
};

thread_registry registry;

// The id is read as signed and its absolute value taken in 64 bits, so that even the smallest
// int32_t can be negated. For example, 0xFFFFFFFE becomes -2 and lands in bucket 2.
int bucket_of(DWORD id)
{
    int32_t v = static_cast<int32_t>(id);
    int64_t a = v < 0 ? -static_cast<int64_t>(v) : v;
    return static_cast<int>(a % registry_buckets);
}

// The event comes first: when it fails, no critical section exists yet and the caller can simply
// delete the owner.
bool init_wait_block(wait_block& w)
{
    w.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!w.event)
        return false;
    InitializeCriticalSection(&w.lock);
    return true;
}

void free_wait_block(wait_block& w)
{
    DeleteCriticalSection(&w.lock);
    CloseHandle(w.event);
}

// Under the registry lock; moves a found record to the front of its bucket.
thread_record* lookup_record(DWORD id)
{
    thread_record** head = &registry.buckets[bucket_of(id)];
    for (thread_record** p = head; *p; p = &(*p)->next) {
        thread_record* r = *p;
        if (r->thread_id == id) {
            *p = r->next;
            r->next = *head;
            *head = r;
            return r;
        }
    }
    return nullptr;
}

// Needs the registry lock, and the thread_id the record was linked under, since that selects the
// bucket. A record not in the list is left unlinked.
void unlink_record(thread_record* record)
{
    for (thread_record** p = &registry.buckets[bucket_of(record->thread_id)]; *p; p = &(*p)->next) {
        if (*p == record) {
            *p = record->next;
            break;
        }
    }
    record->next = nullptr;
}

// Under the registry lock.
thread_record* take_record()
{
    // A recycled record keeps its event and critical section; only the per-thread fields are
    // reset. Null means that memory or an event could not be had.
    thread_record* r = registry.free_records;
    if (r) {
        registry.free_records = r->next;
    } else {
        r = new (std::nothrow) thread_record;
        if (r && !init_wait_block(r->wait)) {
            delete r;
            r = nullptr;
        }
    }
    if (r) {
        r->handle = nullptr;
        r->thread_id = 0;
        r->thread = nullptr;
        r->next = nullptr;
    }
    return r;
}

// The caller must have unlinked the record and closed its handle, because next is reused for the
// free list.
void free_record_locked(thread_record* r)
{
    r->thread = nullptr;
    r->next = registry.free_records;
    registry.free_records = r;
}

} // namespace

struct thread_registry_access {
    static bool& interrupted(mThread* t) { return t->interrupted_; }
};

monitor_node* take_monitor_node()
{
    DWORD me = GetCurrentThreadId();
    tsection_guard guard(thread_registry_lock().section());
    monitor_node* n = registry.free_nodes;
    if (n) {
        registry.free_nodes = n->next;
    } else {
        // The monitors have no failure path: without memory or an event
        // the process cannot go on.
        n = new monitor_node;
        if (!init_wait_block(n->own))
            FatalAppExitW(0, L"Out of system resources for a monitor.");
    }
    // The record's block is preferred because interrupt signals that one. A thread without a
    // record gets the node's own block and a null thread, so it cannot be interrupted.
    thread_record* r = lookup_record(me);
    n->thread_handle = r ? r->handle : nullptr;
    n->thread_id = me;
    n->wait = r ? &r->wait : &n->own;
    n->thread = r ? r->thread : nullptr;
    n->saved_hold_count = 0;
    n->state = 0;
    n->next = nullptr;
    return n;
}

void return_monitor_node(monitor_node* node)
{
    tsection_guard guard(thread_registry_lock().section());
    // Drops the pointers to the thread and its block, which may not outlast the node's time in the
    // pool. The node's own block stays initialised for the next user.
    node->thread = nullptr;
    node->wait = nullptr;
    node->next = registry.free_nodes;
    registry.free_nodes = node;
}

int pooled_wait_blocks()
{
    tsection_guard guard(thread_registry_lock().section());
    int n = 0;
    for (monitor_node* node = registry.free_nodes; node; node = node->next)
        ++n;
    for (thread_record* r = registry.free_records; r; r = r->next)
        ++n;
    return n;
}

// State and event change under the lock the waiters check under, so a waiter either sees the new
// state or finds the event set after its reset.
void signal_node(monitor_node* node, int32_t state)
{
    EnterCriticalSection(&node->wait->lock);
    node->state = state;
    SetEvent(node->wait->event);
    LeaveCriticalSection(&node->wait->lock);
}

// Returns on a nonzero state, an interrupt, the timeout or a failed wait without saying which; the
// node's state and take_interrupted tell. A negative timeout counts as 4294967295 ms.
void wait_for_notification(monitor_node* node, int64_t timeout_ms)
{
    const uint64_t total = timeout_ms < 0 ? 4294967295ull : static_cast<uint64_t>(timeout_ms);
    const ULONGLONG start = GetTickCount64();
    wait_block* w = node->wait;
    for (;;) {
        bool stop;
        {
            // The registry lock guards the interrupted flag, the block's lock the state. Both are
            // left before blocking, or nobody could signal.
            tsection_guard guard(thread_registry_lock().section());
            EnterCriticalSection(&w->lock);
            stop = node->state != 0 ||
                   (node->thread && thread_registry_access::interrupted(node->thread));
            if (!stop)
                ResetEvent(w->event);
            LeaveCriticalSection(&w->lock);
        }
        if (stop)
            return;
        uint64_t elapsed = GetTickCount64() - start;
        uint64_t remaining = elapsed >= total ? 0 : total - elapsed;
        // The cap keeps a step from equalling INFINITE. A wait of 4294967295 ms runs as steps of
        // 2147483647, 2147483647 and 1.
        DWORD step = static_cast<DWORD>(remaining > 2147483647u ? 2147483647u : remaining);
        DWORD r = WaitForSingleObject(w->event, step);
        if (r == WAIT_FAILED)
            return;
        if (r == WAIT_TIMEOUT && GetTickCount64() - start >= total)
            return;
    }
}

// Has no timeout and does not end on an interrupt: such a wake-up finds the state still not 2,
// resets the event and sleeps again.
void wait_for_grant(monitor_node* node)
{
    wait_block* w = node->wait;
    EnterCriticalSection(&w->lock);
    while (node->state != 2) {
        ResetEvent(w->event);
        LeaveCriticalSection(&w->lock);
        WaitForSingleObject(w->event, INFINITE);
        EnterCriticalSection(&w->lock);
    }
    LeaveCriticalSection(&w->lock);
}

bool take_interrupted(monitor_node* node)
{
    if (!node->thread)
        return false;
    // Reading and clearing under one lock means that one interrupt is reported once.
    tsection_guard guard(thread_registry_lock().section());
    bool& flag = thread_registry_access::interrupted(node->thread);
    bool was = flag;
    flag = false;
    return was;
}

mObject::~mObject()
{
    if (lock) {
        DeleteCriticalSection(&lock->lock);
        CloseHandle(lock->event);
        delete lock;
    }
}

mThread::mThread(mRunnable* runnable) : runnable_(runnable)
{
    add_ref(runnable_);
}

mThread::~mThread()
{
    release(runnable_);
}

void mThread::run()
{
    if (runnable_)
        runnable_->run();
}

bool mThread::started()
{
    tsection_guard guard(thread_registry_lock().section());
    return started_;
}

bool mThread::finished()
{
    tsection_guard guard(thread_registry_lock().section());
    return finished_;
}

int32_t mThread::state()
{
    tsection_guard guard(thread_registry_lock().section());
    return state_;
}

int32_t mThread::start_error()
{
    tsection_guard guard(thread_registry_lock().section());
    return start_error_;
}

bool mThread::start(bool release_caller)
{
    // Pinning takes the loader lock: never under the registry lock.
    HMODULE module = pin_code_module();
    tsignal_lock& lock = thread_registry_lock();
    lock.enter();
    if (started_) {
        bool running = !finished_;
        lock.leave();
        unpin_code_module(module);
        if (!running)
            return false;
        if (release_caller)
            release(this);
        return true;
    }
    // Set before the attempt, so a failed start is final: a later call finds started_ and
    // finished_ set and returns false.
    started_ = true;
    thread_record* record = take_record();
    if (record) {
        add_ref(this); // the running thread's own reference
        record->thread = this;
        record_ = record;
        // The registry lock is still held, so the new thread stops at body's first guard until its
        // handle and id are in the record.
        if (create_pinned_os_thread(module, record, body, this, &parameters)) {
            lock.leave();
            if (release_caller)
                release(this);
            return true;
        }
        start_error_ = parameters.error;
        record_ = nullptr;
        free_record_locked(record);
    } else {
        start_error_ = parameters.error = ERROR_NOT_ENOUGH_MEMORY;
    }
    state_ = 2;
    finished_ = true;
    lock.leave();
    unpin_code_module(module);
    finish_monitor.set_flag();
    // The record is back in the pool and only tested for null, which tells whether the running
    // thread's reference was added. The caller's own reference remains.
    if (record)
        release(this);
    return false;
}

void mThread::body(void* self)
{
    mThread* t = static_cast<mThread*>(self);
    {
        tsection_guard guard(thread_registry_lock().section());
        thread_record* r = t->record_;
        r->thread_id = GetCurrentThreadId();
        thread_record*& head = registry.buckets[bucket_of(r->thread_id)];
        r->next = head;
        head = r;
    }
    t->run();
    {
        tsection_guard guard(thread_registry_lock().section());
        // Set before the flag, so whoever is woken by finish_monitor already sees finished()
        // return true.
        t->finished_ = true;
    }
    t->finish_monitor.set_flag();
    {
        tsection_guard guard(thread_registry_lock().section());
        thread_record* r = t->record_;
        // Cleared under the lock before the record is recycled, so that interrupt cannot signal a
        // block that now serves another thread.
        t->record_ = nullptr;
        unlink_record(r);
        CloseHandle(r->handle);
        r->handle = nullptr;
        free_record_locked(r);
    }
    // Comes last and outside the lock, as it may destroy the object.
    release(t);
}

mThread* mThread::current_thread()
{
    // Even this lookup needs the lock, because it reorders the bucket.
    tsection_guard guard(thread_registry_lock().section());
    thread_record* r = lookup_record(GetCurrentThreadId());
    return r ? r->thread : nullptr;
}

void mThread::interrupt()
{
    tsection_guard guard(thread_registry_lock().section());
    interrupted_ = true;
    // Without a record, before the start or after the end, only the flag is set; it stays until
    // take_interrupted clears it.
    if (record_) {
        EnterCriticalSection(&record_->wait.lock);
        SetEvent(record_->wait.event);
        LeaveCriticalSection(&record_->wait.lock);
    }
}

// Called when the core is unloaded: the recycled records and nodes go.
// Without the lock, for the reasons given at free_link_collector_state.
void free_thread_registry()
{
    while (thread_record* r = registry.free_records) {
        registry.free_records = r->next;
        free_wait_block(r->wait);
        delete r;
    }
    while (monitor_node* n = registry.free_nodes) {
        registry.free_nodes = n->next;
        // A pooled node's wait pointer is null, and the block it owns is own.
        free_wait_block(n->own);
        delete n;
    }
}
