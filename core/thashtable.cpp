/*
 * Stores entries in bucket chains and builds a list of text properties on top of them. The base
 * table finds and links entries, while virtual calls let the derived list hash, compare and free
 * them. Parsing cuts a line into pairs and hands each to put, which looks the key up before
 * inserting, so a repeated key replaces its value. A successful lookup may reorder a chain, and
 * nothing here takes a lock, so even concurrent reads need one outside.
 */
#include "core/thashtable.h"

#include <cstring>
#include <new>

#include "core/tbuffer.h"

// At least one bucket is asked for, because hash % size must not divide by zero. If the allocation
// fails, size stays 0: lookups find nothing and insert tries again.
thashtable::thashtable(uint32_t n, bool mtf) : move_to_front(mtf), wanted_size_(n ? n : 1)
{
    make_buckets();
}

thashtable::~thashtable()
{
    thashtable::clear();
}

bool thashtable::make_buckets()
{
    if (buckets)
        return true;
    buckets = new (std::nothrow) thash_entry*[wanted_size_]();
    if (!buckets)
        return false;
    size = wanted_size_;
    return true;
}

thash_entry* thashtable::found(thash_entry* entry, uint32_t hash)
{
    if (!entry || !move_to_front || !size)
        return entry;
    thash_entry** head = &buckets[hash % size];
    // p is the link that leads to the entry, so the head needs no special case. A hit on B in A,
    // B, C gives B, A, C.
    for (thash_entry** p = head; *p; p = &(*p)->next) {
        if (*p == entry) {
            *p = entry->next;
            entry->next = *head;
            *head = entry;
            break;
        }
    }
    return entry;
}

// Neither unlinks the entry nor lowers count, so the entry must already be out of its chain.
void thashtable::delete_entry(thash_entry* entry, bool keep)
{
    if (!keep)
        delete entry;
}

void thashtable::clear()
{
    for (uint32_t i = 0; i < size; ++i) {
        while (thash_entry* e = buckets[i]) {
            // The head moves on first, since the entry's next pointer is gone once it is freed.
            buckets[i] = e->next;
            delete_entry(e, false);
        }
    }
    delete[] buckets;
    buckets = nullptr;
    size = 0;
    count = 0;
}

thash_entry* thashtable::lookup(const void* key)
{
    if (!size)
        return nullptr;
    uint32_t hash = key_hash(key);
    for (thash_entry* e = buckets[hash % size]; e; e = e->next)
        if (key_equals(e, key, hash))
            return found(e, hash);
    return nullptr;
}

// Does not check for an equal key. The hash must be key_hash of the entry's key, or lookup
// searches another bucket.
bool thashtable::insert(thash_entry* entry, uint32_t hash)
{
    if (!make_buckets())
        return false;
    thash_entry*& head = buckets[hash % size];
    entry->next = head;
    head = entry;
    ++count;
    return true;
}

// "ab" has length 2 and byte sum 195, giving 2 | 12480 = 12482, bucket 4 of 17. "ba" hashes the
// same, so key_equals must tell them apart.
uint32_t property_key_hash(text_view key)
{
    uint32_t n = key.size();
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += static_cast<unsigned char>(key.text[i]);
    return n | (sum << 6);
}

int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

tproperty_list::tproperty_list() : thashtable(17, true) {}

tproperty_list::~tproperty_list()
{
    // Must happen here: in the base destructor the virtual delete_entry is the base version, which
    // would not release keys and values.
    clear();
}

bool tproperty_list::key_equals(thash_entry* entry, const void* key, uint32_t)
{
    const text_view& k = *static_cast<const text_view*>(key);
    tconstant_string* s = static_cast<tconstant_string*>(entry->key);
    uint32_t n = k.size();
    text_view own = s->utf8_view();
    return own.size() == n && std::memcmp(own.text, k.text, n) == 0;
}

uint32_t tproperty_list::key_hash(const void* key)
{
    return property_key_hash(*static_cast<const text_view*>(key));
}

void tproperty_list::delete_entry(thash_entry* entry, bool keep)
{
    if (keep)
        return;
    release(static_cast<tconstant_string*>(entry->value));
    release(static_cast<tconstant_string*>(entry->key));
    delete entry;
}

void tproperty_list::put(text_view key, tconstant_string* value)
{
    if (key.is_null()) {
        release(value);
        return;
    }
    if (thash_entry* e = lookup(&key)) {
        tconstant_string* old = static_cast<tconstant_string*>(e->value);
        e->value = value;
        release(old);
        return;
    }
    thash_entry* e = new (std::nothrow) thash_entry;
    if (!e) {
        release(value);
        return;
    }
    e->key = new tconstant_string(key);
    e->value = value;
    // A failed insert leaves the entry unlinked, so deleting it releases both key and value.
    if (!insert(e, key_hash(&key)))
        delete_entry(e, false);
}

tconstant_string* tproperty_list::value_of(text_view key)
{
    thash_entry* e = key.is_null() ? nullptr : lookup(&key);
    return e ? static_cast<tconstant_string*>(e->value) : nullptr;
}

bool tproperty_list::contains(text_view key)
{
    return !key.is_null() && lookup(&key) != nullptr;
}

// "a=1|b" counts two items, a with "1" and b with empty text. Only the first '=' splits an item,
// so "a=b=c" stores "b=c" under a.
int32_t tproperty_list::parse(text_view text)
{
    const char* t = text.text;
    const uint32_t n = text.size();
    uint32_t i = 0;
    int32_t items = 0;
    tutf_buffer key, value;
    // Reads characters into out until a stop character; '%hh' is one byte.
    auto read_part = [&](tutf_buffer& out, bool is_key) {
        while (i < n) {
            char c = t[i];
            if (is_key && c == '=') {
                ++i;
                return;
            }
            if (c == '|') {
                // A key leaves the '|' in place, so the value read that follows stops on it at
                // once and comes out empty.
                if (!is_key)
                    ++i;
                return;
            }
            if (c == '%') {
                // An escape cut off by the end of the text ends the parse, keeping what was read:
                // "a=x%4" stores "x".
                if (n - i < 3) {
                    i = n;
                    return;
                }
                // "%7C" gives 7 * 16 + 12 = 124, the '|' byte, which goes straight to the output
                // and does not separate items.
                char byte = static_cast<char>(hex_digit_value(t[i + 1]) * 16 + hex_digit_value(t[i + 2]));
                out.append_text(text_view(&byte, 1));
                i += 3;
                continue;
            }
            out.append_text(text_view(&t[i], 1));
            ++i;
        }
    };
    while (i < n) {
        key.reset_text();
        value.reset_text();
        read_part(key, true);
        read_part(value, false);
        ++items;
        if (key.length() > 0)
            put(text_view(key.text(), static_cast<int32_t>(key.length())),
                new tconstant_string(text_view(value.text(), static_cast<int32_t>(value.length()))));
    }
    return items;
}
