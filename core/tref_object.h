// Reference-counted objects and the links that let two of them refer to
// each other without leaking: a collector thread destroys pairs that only
// refer to each other.
#pragma once
#include <cstdint>

// Root of the object hierarchy: two link fields for intrusive lists.
class tlinked_element {
public:
    tlinked_element* link_next = nullptr;
    tlinked_element* link_prev = nullptr;
};

// An object that lives while its count is above zero. A new object carries
// its creator's reference. All counts share the one reference lock.
class tref_object : public tlinked_element {
public:
    tref_object() = default;
    tref_object(const tref_object&) = delete;
    tref_object& operator=(const tref_object&) = delete;
    // Tells the destroyed-object hook, when one is set, before the memory goes.
    virtual ~tref_object();

    // The count as it is now (read under the reference lock); for checks.
    int32_t reference_count() const;

private:
    friend struct tref_count_access;
    int32_t count_ = 1;
};

// Called by every tref_object destructor with the object being destroyed,
// so that a table naming objects without owning them (the native handles
// of the Java bridge) forgets it. Set once while the library loads, before
// any thread runs; null means no table.
extern void (*tref_object_destroyed_hook)(tref_object* object);

// Deletes the object through its virtual destructor; null does nothing.
void delete_object(tref_object* object);
// One more reference. Null is ignored.
void add_ref(tref_object* object);
// One reference less; the object is destroyed, outside the lock, when the
// count taken was 1. Null is ignored.
void release(tref_object* object);
// Takes a reference only while the object is still counted (count above 0),
// for tables that name objects without owning them; false once the last
// reference is gone or the collector has swept it.
bool add_ref_if_alive(tref_object* object);

// Drops a reference: a field that owns one is released through this.
template <class T> void release_and_clear(T*& field)
{
    T* old = field;
    field = nullptr;
    release(old);
}

// Replaces a field that owns a reference: take the new one, store, release the old.
template <class T> void replace_ref(T*& field, T* value)
{
    add_ref(value);
    T* old = field;
    field = value;
    release(old);
}

// A record embedded in an object that takes part in a reference cycle.
struct tref_link {
    tref_link* next = nullptr;
    tref_link* peer = nullptr;
    void* group = nullptr;
    tref_object* held = nullptr;
};

// Adds the link to the collector's list; the first registration starts the collector.
void register_link(tref_link* link);
// Pairs link a (in object x) with link b (in object y): a holds y, b holds x.
// Does nothing when a already has a peer.
void pair_links(tref_link* a, tref_object* x, tref_link* b, tref_object* y);
// Takes the link off the collector's list; an unpaired link releases what it held.
void unregister_link(tref_link* link);

// One collection as the collector thread runs it every second; tests and
// shutdown paths may call it directly.
void run_link_collection();
// Whether the collector thread has been started.
bool link_collector_started();

// Owns one reference for a scope; adopts the reference it is given.
template <class T> class tref_ptr {
public:
    tref_ptr() = default;
    explicit tref_ptr(T* adopted) : p_(adopted) {}
    ~tref_ptr() { release(p_); }
    tref_ptr(const tref_ptr& o) : p_(o.p_) { add_ref(p_); }
    tref_ptr& operator=(const tref_ptr& o)
    {
        replace_ref(p_, o.p_);
        return *this;
    }
    tref_ptr(tref_ptr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    tref_ptr& operator=(tref_ptr&& o) noexcept
    {
        if (this != &o) {
            T* old = p_;
            p_ = o.p_;
            o.p_ = nullptr;
            release(old);
        }
        return *this;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Hands the reference to the caller.
    T* detach()
    {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    void reset(T* adopted = nullptr)
    {
        T* old = p_;
        p_ = adopted;
        release(old);
    }

private:
    T* p_ = nullptr;
};
