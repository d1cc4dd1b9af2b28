// A chained hash table whose key handling comes from subclasses, and the
// property list: text keys to shared text values, filled from a line of
// key=value items separated by '|'.
#pragma once
#include <cstdint>

#include "core/tconstant_string.h"
#include "core/text_view.h"

struct thash_entry {
    int32_t reserved = 0;
    thash_entry* next = nullptr;
    void* key = nullptr;
    void* value = nullptr;
};

class thashtable {
public:
    thashtable(uint32_t buckets, bool move_to_front);
    thashtable(const thashtable&) = delete;
    thashtable& operator=(const thashtable&) = delete;

    // The virtual operations in their slot order, the destructor last.
    virtual bool key_equals(thash_entry* entry, const void* key, uint32_t hash) = 0;
    virtual uint32_t key_hash(const void* key) = 0;
    // Called for a matching entry; with move to front set the entry goes to
    // the head of its bucket. Returns the entry (null stays null).
    virtual thash_entry* found(thash_entry* entry, uint32_t hash);
    // Frees the entry unless keep is set; subclasses also release key and value.
    virtual void delete_entry(thash_entry* entry, bool keep);
    // Deletes every entry through delete_entry and frees the buckets.
    virtual void clear();
    // Frees the entries as this class's delete_entry does; subclasses that
    // own keys or values clear the table in their own destructor.
    virtual ~thashtable();

    // The entry for key, through found; null when there is none.
    thash_entry* lookup(const void* key);
    // Pushes a new entry at the head of the bucket of hash; false without memory.
    bool insert(thash_entry* entry, uint32_t hash);

    bool move_to_front;
    thash_entry** buckets = nullptr;
    uint32_t size = 0;
    int32_t count = 0;

private:
    uint32_t wanted_size_;
    bool make_buckets();
};

// The hash of a property list key: length | (sum of the bytes) << 6.
uint32_t property_key_hash(text_view key);
// Value of one hexadecimal digit of a '%' escape; other characters count as 0.
int hex_digit_value(char c);

// Text keys (owned tconstant_strings, compared byte by byte) to owned
// tconstant_string values (which may be null). 17 buckets, move to front.
class tproperty_list : public thashtable {
public:
    tproperty_list();
    ~tproperty_list() override;

    bool key_equals(thash_entry* entry, const void* key, uint32_t hash) override;
    uint32_t key_hash(const void* key) override;
    void delete_entry(thash_entry* entry, bool keep) override;

    // Inserts or replaces; the list takes over the caller's reference to
    // value. A null key does nothing (the value is released).
    void put(text_view key, tconstant_string* value);
    // The value for key (no reference is handed out), or null.
    tconstant_string* value_of(text_view key);
    // Whether key has an entry (its value may still be null).
    bool contains(text_view key);
    // Reads key=value items separated by '|'; "%hh" is one escaped byte.
    // Items with an empty key are counted but not stored. Returns the number
    // of items read.
    int32_t parse(text_view text);
};
