/*
 * Counts references under one shared lock and destroys objects outside it. Ordinary objects die in
 * release, when the last reference goes. Objects that hold each other through paired links never
 * get there, so a background thread regularly compares each object's count with the number of
 * registered links holding it, keeps what is referred to from elsewhere and all that this reaches,
 * and destroys the rest. Links must be registered before the collector can see them, and each
 * non-null held pointer must stand for one counted reference.
 */
#include "core/tref_object.h"

#include <new>

#include "core/os_thread.h"
#include "core/process_locks.h"

// The one place that touches counts; always under the reference lock.
struct tref_count_access {
    static int32_t& count(tref_object* o) { return o->count_; }
    static int32_t count(const tref_object* o) { return o->count_; }
};

namespace {
int32_t& count_of(tref_object* o)
{
    return tref_count_access::count(o);
}
} // namespace

void (*tref_object_destroyed_hook)(tref_object* object) = nullptr;

tref_object::~tref_object()
{
    if (tref_object_destroyed_hook)
        tref_object_destroyed_hook(this);
}

int32_t tref_object::reference_count() const
{
    tsection_guard guard(reference_lock().section());
    return tref_count_access::count(this);
}

void delete_object(tref_object* object)
{
    delete object;
}

void add_ref(tref_object* object)
{
    if (!object)
        return;
    tsection_guard guard(reference_lock().section());
    ++count_of(object);
}

void release(tref_object* object)
{
    if (!object)
        return;
    int32_t taken;
    {
        tsection_guard guard(reference_lock().section());
        // The old value decides, so just one caller sees 1 and deletes. On an object the collector
        // has swept, the count goes from 0 to -1 and nothing is deleted a second time.
        taken = count_of(object)--;
    }
    if (taken == 1)
        delete_object(object);
}

bool add_ref_if_alive(tref_object* object)
{
    if (!object)
        return false;
    tsection_guard guard(reference_lock().section());
    // The test and the increment share one hold of the lock, so the last reference cannot go
    // between them. The object's memory must still exist when this is called.
    if (count_of(object) <= 0)
        return false;
    ++count_of(object);
    return true;
}

namespace {

constexpr int group_buckets = 17;

// All links of the registered list that hold one object.
struct link_group {
    // Chains the group in a table bucket, then in either the doomed list or the free list, never
    // in two at once.
    link_group* next;
    tref_object* object;
    int32_t count;
    bool marked;
    tref_link* head;
};

// Guarded by the reference lock.
struct link_collector_state {
    tref_link* registered;
    link_group* table[group_buckets];
    link_group* free_groups;
    bool started;
};

link_collector_state collector;

int bucket_of(const tref_object* object)
{
    // The low four bits are dropped because aligned addresses differ little there. Address 0x1230
    // gives 0x123, which is 291, and 291 % 17 is bucket 2.
    return static_cast<int>((reinterpret_cast<uintptr_t>(object) >> 4) % group_buckets);
}

link_group* take_group()
{
    link_group* g = collector.free_groups;
    if (g)
        collector.free_groups = g->next;
    else
        g = new (std::nothrow) link_group;
    // A recycled group still has its old contents, so every group is cleared before use.
    if (g)
        *g = link_group{};
    return g;
}

void mark_group(link_group* g)
{
    if (!g || g->marked)
        return;
    g->marked = true;
    // The links in this list hold g's object, and each one's peer sits inside that object. What
    // the peer holds is therefore what the object refers to, and the peer's group is the next to
    // mark. The marked flag ends the recursion on cycles.
    for (tref_link* l = g->head; l; l = l->next)
        if (l->peer)
            mark_group(static_cast<link_group*>(l->peer->group));
}

void collector_thread(void*)
{
    for (;;) {
        run_link_collection();
        tsignal_lock& lock = reference_lock();
        lock.enter();
        ResetEvent(lock.event());
        lock.leave();
        // Waits at most a second between rounds; a signal on the lock's event ends the wait early.
        // The reset before it discards an older signal.
        WaitForSingleObject(lock.event(), 1000);
        lock.enter();
        ResetEvent(lock.event());
        lock.leave();
    }
}

} // namespace

void run_link_collection()
{
    link_group* doomed = nullptr;
    {
        tsection_guard guard(reference_lock().section());
        // Group the registered links by the object they hold.
        bool complete = true;
        // The whole list is detached and rebuilt under a single hold of the lock, and the table is
        // empty again when the lock is released, so rounds on different threads cannot mix.
        tref_link* list = collector.registered;
        collector.registered = nullptr;
        while (list) {
            tref_link* l = list;
            list = l->next;
            // Cleared for every link, since marking follows peer->group and must not meet a group
            // from an earlier round.
            l->group = nullptr;
            link_group* g = nullptr;
            if (l->held) {
                int b = bucket_of(l->held);
                for (g = collector.table[b]; g && g->object != l->held; g = g->next) {
                }
                if (!g) {
                    g = take_group();
                    if (g) {
                        g->object = l->held;
                        g->next = collector.table[b];
                        collector.table[b] = g;
                    }
                }
            }
            if (!g) {
                // A link that holds nothing is simply put back. One that holds an object but got
                // no group would make the link counts too low to judge by.
                if (l->held)
                    complete = false; // out of memory: this round decides nothing
                l->next = collector.registered;
                collector.registered = l;
                continue;
            }
            l->next = g->head;
            g->head = l;
            l->group = g;
            ++g->count;
        }
        // Mark what is referred to from outside the links, and all it reaches.
        for (link_group* bucket : collector.table)
            for (link_group* g = bucket; g; g = g->next)
                if (!complete || count_of(g->object) > g->count)
                    mark_group(g);
        // Sweep the rest; every link goes back onto the list.
        for (link_group*& bucket : collector.table) {
            while (link_group* g = bucket) {
                bucket = g->next;
                bool sweep = !g->marked;
                // Zero makes add_ref_if_alive refuse the object from now on and keeps a release
                // made by another doomed object's destructor from deleting it again.
                if (sweep)
                    count_of(g->object) = 0;
                while (tref_link* l = g->head) {
                    g->head = l->next;
                    // The reference is dropped without release, as the count is already zero;
                    // unregister_link will then find nothing to release.
                    if (sweep)
                        l->held = nullptr;
                    l->group = nullptr;
                    l->next = collector.registered;
                    collector.registered = l;
                }
                if (sweep) {
                    // The group leaves the table but still names the object to delete, so it is
                    // recycled only after the destructors have run.
                    g->next = doomed;
                    doomed = g;
                } else {
                    g->next = collector.free_groups;
                    collector.free_groups = g;
                }
            }
        }
    }
    // Destroy outside the lock; destructors unregister their own links.
    for (link_group* g = doomed; g; g = g->next)
        delete_object(g->object);
    if (doomed) {
        tsection_guard guard(reference_lock().section());
        while (link_group* g = doomed) {
            doomed = g->next;
            g->next = collector.free_groups;
            collector.free_groups = g;
        }
    }
}

bool link_collector_started()
{
    tsection_guard guard(reference_lock().section());
    return collector.started;
}

void register_link(tref_link* link)
{
    bool start = false;
    {
        tsection_guard guard(reference_lock().section());
        // The link must not be on the list already: its fields are overwritten, and adding it
        // twice would break the chain.
        link->peer = nullptr;
        link->group = nullptr;
        link->held = nullptr;
        link->next = collector.registered;
        collector.registered = link;
        if (!collector.started) {
            // Set under the lock, so only one of several first callers creates the thread, which
            // happens after the lock is released.
            collector.started = true;
            start = true;
        }
    }
    if (start && !create_os_thread(nullptr, collector_thread, nullptr, nullptr)) {
        // Let the next registration try again.
        tsection_guard guard(reference_lock().section());
        collector.started = false;
    }
}

void pair_links(tref_link* a, tref_object* x, tref_link* b, tref_object* y)
{
    tref_object* old_a;
    tref_object* old_b;
    {
        tsection_guard guard(reference_lock().section());
        if (a->peer)
            return;
        // The new references are counted directly because the lock is already held. The old ones
        // are released after it, since that may run a destructor.
        old_a = a->held;
        old_b = b->held;
        a->held = y;
        b->held = x;
        if (y)
            ++count_of(y);
        if (x)
            ++count_of(x);
        a->peer = b;
        b->peer = a;
    }
    release(old_a);
    release(old_b);
}

void unregister_link(tref_link* link)
{
    tref_object* held = nullptr;
    {
        tsection_guard guard(reference_lock().section());
        // Only an unpaired link gives up its object here. The release waits until the lock is
        // free, as it may destroy the object.
        if (!link->peer) {
            held = link->held;
            link->held = nullptr;
        }
    }
    release(held);
    tsection_guard guard(reference_lock().section());
    // A link that is not on the list is tolerated: the search just ends.
    for (tref_link** p = &collector.registered; *p; p = &(*p)->next) {
        if (*p == link) {
            *p = link->next;
            break;
        }
    }
    link->next = nullptr;
    link->group = nullptr;
}

// Called when the core is unloaded. No lock is taken: no other thread runs
// this code then (library threads keep the module loaded while they run, and
// at process exit they are gone), and one killed inside a lock would leave
// it owned for ever.
void free_link_collector_state()
{
    // Frees only the recycled groups; the links are embedded in their objects and are not freed
    // here.
    while (link_group* g = collector.free_groups) {
        collector.free_groups = g->next;
        delete g;
    }
}
