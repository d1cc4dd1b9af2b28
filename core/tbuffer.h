// Growable typed buffers. A buffer may start in fixed storage its owner
// lends (an array on the stack or inside the owner) and allocates only when
// it outgrows it. Text buffers keep a NUL terminator as their last element,
// counted in count: an empty text buffer has count 1.
#pragma once
#include <cstdint>

#include "core/text_view.h"

class tconstant_string;

// The capacity step ensure takes from capacity towards required (before
// fixed storage is considered): the smaller of growth and capacity + 1, or
// the whole gap when that is not enough.
uint32_t buffer_growth_step(uint32_t capacity, int32_t growth, uint32_t required);

class tbuffer {
public:
    tbuffer(const tbuffer&) = delete;
    tbuffer& operator=(const tbuffer&) = delete;
    virtual ~tbuffer();

    virtual uint32_t element_size() const = 0;

    // Capacity at least n elements, contents kept. Returns data, or null when
    // the room could not be made (the buffer is then unchanged).
    void* ensure(uint32_t n);
    // Copies n elements after the last one; false when out of memory.
    bool append(const void* elements, uint32_t n);
    // Opens n elements of room at position (moving the rest up); returns a
    // pointer to the position, null when out of memory. n <= 0 only returns it.
    void* insert_space(uint32_t position, int32_t n);
    // Room for n more elements after the last one, recorded as the reserved
    // count; count is unchanged. Returns a pointer to the element after the
    // last one, null when out of memory.
    void* reserve_at_end(int32_t n);
    // Empties a text buffer: zeroes the elements in use and leaves only the terminator.
    void reset_text();
    // Lends storage of capacity elements; the buffer uses it until it
    // outgrows it and never frees it. Drops the current contents.
    void use_fixed_storage(void* storage, int32_t capacity);

    uint32_t capacity = 0;
    int32_t fixed_capacity = 0;
    void* fixed_storage = nullptr;
    void* data = nullptr;
    uint32_t count = 0;
    int32_t growth = 100;
    int32_t reserved_count = 0;

protected:
    tbuffer() = default;
    char* bytes_at(uint32_t position) const
    {
        return static_cast<char*>(data) + static_cast<size_t>(position) * element_size();
    }
    // Position of the terminator, making one when the buffer has none.
    bool text_end(uint32_t& position);
};

class tbyte_buffer : public tbuffer {
public:
    tbyte_buffer() = default;
    uint32_t element_size() const override { return 1; }
    unsigned char* bytes() const { return static_cast<unsigned char*>(data); }
};

// NUL-terminated 8-bit text in the ANSI code page.
class tchar_buffer : public tbyte_buffer {
public:
    tchar_buffer() { reset_text(); }
    tchar_buffer(char* storage, int32_t capacity);
    const char* text() const { return data && count ? static_cast<const char*>(data) : ""; }
    uint32_t length() const { return count ? count - 1 : 0; }
    bool append_text(text_view text);
};

// NUL-terminated modified UTF-8 text.
class tutf_buffer : public tbyte_buffer {
public:
    tutf_buffer() { reset_text(); }
    explicit tutf_buffer(text_view text);
    tutf_buffer(char* storage, int32_t capacity);

    const char* text() const { return data && count ? static_cast<const char*>(data) : ""; }
    uint32_t length() const { return count ? count - 1 : 0; }

    // Each appends in front of the terminator; false when out of memory.
    bool append_text(text_view text);
    bool append_utf16(const wchar_t* units, uint32_t n);
    bool append_utf16(const wchar_t* text);
    bool append_utf16(const unsigned short* units, uint32_t n)
    {
        return append_utf16(reinterpret_cast<const wchar_t*>(units), n);
    }
    // The number formatted with number_format (null: "%i").
    bool append_number(int32_t value);

    char number_area[40] = {};
    const char* number_format = nullptr;
};

class tint_buffer : public tbuffer {
public:
    tint_buffer() = default;
    uint32_t element_size() const override { return 4; }
    int32_t* items() const { return static_cast<int32_t*>(data); }
};

class tptr_buffer : public tbuffer {
public:
    tptr_buffer() = default;
    uint32_t element_size() const override { return 8; }
    void** items() const { return static_cast<void**>(data); }
    bool append_pointer(void* p) { return append(&p, 1); }
};

// Counted references to tconstant_strings, released with the vector.
class tstring_vector : public tptr_buffer {
public:
    tstring_vector() = default;
    ~tstring_vector() override;
    // A new string of the view, owned by the vector; false when out of memory.
    bool add(text_view text);
    tconstant_string* at(uint32_t i) const { return static_cast<tconstant_string*>(items()[i]); }
    uint32_t size() const { return count; }
};

// NUL-terminated UTF-16 text.
class twchar_buffer : public tbuffer {
public:
    twchar_buffer() { reset_text(); }
    twchar_buffer(wchar_t* storage, int32_t capacity);
    uint32_t element_size() const override { return 2; }

    const wchar_t* text() const { return data && count ? static_cast<const wchar_t*>(data) : L""; }
    wchar_t* units() const { return static_cast<wchar_t*>(data); }
    uint32_t length() const { return count ? count - 1 : 0; }

    bool append_units(const wchar_t* units, uint32_t n);
    // UTF-8 text decoded to UTF-16.
    bool append_utf8(text_view text);
};

// UTF-16 text decoded from UTF-8.
class tunicode_buffer : public twchar_buffer {
public:
    tunicode_buffer() = default;
    explicit tunicode_buffer(text_view utf8) { append_utf8(utf8); }
    tunicode_buffer(wchar_t* storage, int32_t capacity) : twchar_buffer(storage, capacity) {}
};
