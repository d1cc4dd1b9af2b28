#include "bridge/native_handle.h"

#include <new>
#include <unordered_map>
#include <vector>

#include "bridge/java_field_method.h"
#include "core/twin32.h"

namespace {

// A handle is (generation << 16) | slot with slot 1 .. 65535 and a 15-bit
// generation: above 0, and a stale handle fails once its slot has moved on.
constexpr uint32_t slot_bits = 16;
constexpr uint32_t slot_mask = (1u << slot_bits) - 1;
constexpr uint32_t generation_mask = 0x7fff;

struct handle_slot {
    tref_object* object;
    uint32_t generation;
    uint32_t next_free;
};

// Live objects by slot, and slot by object. Freed slots are reused oldest
// first, so a slot's generation comes round again only after 32768 reuses
// of every free slot.
struct handle_table {
    tcritical_section lock;
    std::vector<handle_slot> slots{handle_slot{nullptr, 0, 0}};
    std::unordered_map<const tref_object*, uint32_t> slot_of;
    uint32_t first_free = 0;
    uint32_t last_free = 0;

    void forget(tref_object* object)
    {
        tsection_guard guard(lock);
        auto it = slot_of.find(object);
        if (it == slot_of.end())
            return;
        uint32_t slot = it->second;
        slot_of.erase(it);
        handle_slot& s = slots[slot];
        s.object = nullptr;
        s.generation = (s.generation + 1) & generation_mask;
        s.next_free = 0;
        if (last_free)
            slots[last_free].next_free = slot;
        else
            first_free = slot;
        last_free = slot;
    }
};

void forget_destroyed(tref_object* object);

// Made while the library loads and kept until the process ends: objects
// destroyed by static destructors still find it.
handle_table* make_table()
{
    handle_table* t = new handle_table;
    tref_object_destroyed_hook = forget_destroyed;
    return t;
}

handle_table* const table = make_table();

void forget_destroyed(tref_object* object)
{
    table->forget(object);
}

native_handle handle_for(uint32_t slot, uint32_t generation)
{
    return static_cast<native_handle>((generation << slot_bits) | slot);
}

} // namespace

native_handle native_handle_of(tref_object* object)
{
    if (!object)
        return 0;
    handle_table& t = *table;
    tsection_guard guard(t.lock);
    // An object on its way out has no handle any more.
    if (object->reference_count() <= 0)
        return 0;
    auto it = t.slot_of.find(object);
    if (it != t.slot_of.end())
        return handle_for(it->second, t.slots[it->second].generation);
    try {
        uint32_t slot = t.first_free;
        if (slot) {
            t.slot_of.emplace(object, slot);
            t.first_free = t.slots[slot].next_free;
            if (!t.first_free)
                t.last_free = 0;
        } else {
            if (t.slots.size() > slot_mask)
                return 0;
            slot = static_cast<uint32_t>(t.slots.size());
            t.slots.push_back(handle_slot{nullptr, 0, 0});
            t.slot_of.emplace(object, slot);
        }
        t.slots[slot].object = object;
        t.slots[slot].next_free = 0;
        return handle_for(slot, t.slots[slot].generation);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

tref_object* native_object_of(native_handle handle)
{
    if (handle <= 0)
        return nullptr;
    uint32_t slot = static_cast<uint32_t>(handle) & slot_mask;
    uint32_t generation = static_cast<uint32_t>(handle) >> slot_bits;
    handle_table& t = *table;
    tsection_guard guard(t.lock);
    if (slot == 0 || slot >= t.slots.size())
        return nullptr;
    handle_slot& s = t.slots[slot];
    if (!s.object || s.generation != generation)
        return nullptr;
    // The count may already be 0 while the destructor runs; the hook then
    // takes the object out, under this lock, before its memory goes.
    return add_ref_if_alive(s.object) ? s.object : nullptr;
}

native_handle read_native_object_field(java_object& owner)
{
    java_field_method field(owner, "nativeObject:I");
    return field.found() ? field.read().as_int() : 0;
}

void write_native_object_field(java_object& owner, native_handle handle)
{
    java_field_method field(owner, "nativeObject:I");
    field.write(static_cast<int>(handle));
}
