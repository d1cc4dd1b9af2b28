/*
 * Keeps elements, of a size the derived class gives, in one block that is either lent or
 * allocated, and grows it through ensure. Capacities and positions count elements; element_size
 * turns them into bytes. The text appends share one path: text_end finds the terminator,
 * insert_space opens a gap in front of it and moves it up, and the new units are written into the
 * gap. Growing can move the block, so a pointer into it holds only until the next call that may
 * grow it.
 */
#include "core/tbuffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/tconstant_string.h"
#include "core/utf.h"

uint32_t buffer_growth_step(uint32_t capacity, int32_t growth, uint32_t required)
{
    if (capacity >= required)
        return 0;
    // Starting from 0 with growth 100 and one more element wanted each time, the capacities run 1,
    // 3, 7, 15, 31, 63, 127 and then 227, where growth has become the smaller step.
    int64_t step = static_cast<int64_t>(capacity) + 1;
    if (growth < step)
        step = growth;
    // Also covers a zero or negative growth. From capacity 10 to required 50 the step would be 11,
    // so the gap of 40 is taken instead.
    if (static_cast<int64_t>(capacity) + step < required)
        step = static_cast<int64_t>(required) - capacity;
    return static_cast<uint32_t>(step);
}

tbuffer::~tbuffer()
{
    if (data && data != fixed_storage)
        std::free(data);
}

void* tbuffer::ensure(uint32_t required)
{
    if (capacity >= required)
        return data;
    uint64_t step = buffer_growth_step(capacity, growth, required);
    // The sum is 64-bit, so a capacity past 32 bits is refused here instead of wrapping to a small
    // block.
    if (capacity + step > UINT32_MAX)
        return nullptr;
    void* storage;
    if (fixed_storage && fixed_capacity >= 0 &&
        static_cast<uint64_t>(fixed_capacity) >= capacity + step) {
        storage = fixed_storage;
        step = static_cast<uint64_t>(fixed_capacity) - capacity;
    } else {
        storage = std::malloc(static_cast<size_t>(element_size()) * (capacity + step));
    }
    if (!storage)
        return nullptr;
    // The old block is freed only after its elements are copied; a lent one is left to its owner.
    if (storage != data) {
        if (count && data)
            std::memcpy(storage, data, static_cast<size_t>(count) * element_size());
        if (data && data != fixed_storage)
            std::free(data);
    }
    capacity += static_cast<uint32_t>(step);
    data = storage;
    return data;
}

// The elements must lie outside this buffer, since ensure may free the old block before the copy.
bool tbuffer::append(const void* elements, uint32_t n)
{
    if (n == 0)
        return true;
    if (static_cast<uint64_t>(count) + n > UINT32_MAX || !ensure(count + n))
        return false;
    std::memcpy(bytes_at(count), elements, static_cast<size_t>(n) * element_size());
    count += n;
    return true;
}

void* tbuffer::insert_space(uint32_t position, int32_t n)
{
    if (position > count)
        position = count;
    if (n <= 0)
        return data ? bytes_at(position) : nullptr;
    if (static_cast<uint64_t>(count) + n > UINT32_MAX || !ensure(count + n))
        return nullptr;
    // Taken after ensure, which may have moved the block. The two ranges overlap when more than n
    // elements move up, hence memmove.
    char* at = bytes_at(position);
    std::memmove(at + static_cast<size_t>(n) * element_size(), at,
                 static_cast<size_t>(count - position) * element_size());
    count += n;
    return at;
}

void* tbuffer::reserve_at_end(int32_t n)
{
    uint64_t need = static_cast<uint64_t>(count) + (n > 0 ? n : 0);
    if (need > UINT32_MAX || !ensure(static_cast<uint32_t>(need)))
        return nullptr;
    reserved_count = n;
    return data ? bytes_at(count) : nullptr;
}

void tbuffer::reset_text()
{
    if (data && count)
        std::memset(data, 0, static_cast<size_t>(count) * element_size());
    // With count 0 ensure copies nothing old. If it fails, count stays 0, which text_end takes as
    // the sign to try again.
    count = 0;
    if (!ensure(1))
        return;
    std::memset(data, 0, element_size());
    count = 1;
}

void tbuffer::use_fixed_storage(void* storage, int32_t n)
{
    if (data && data != fixed_storage)
        std::free(data);
    fixed_storage = storage;
    fixed_capacity = storage && n > 0 ? n : 0;
    data = fixed_capacity ? storage : nullptr;
    capacity = static_cast<uint32_t>(fixed_capacity);
    count = 0;
}

bool tbuffer::text_end(uint32_t& position)
{
    if (count == 0) {
        reset_text();
        if (count == 0)
            return false;
    }
    position = count - 1;
    return true;
}

namespace {

// Opens n bytes in front of the terminator of a byte text buffer.
char* open_text_room(tbuffer& b, uint32_t end, uint32_t n)
{
    // Past INT32_MAX the cast would turn negative, and insert_space would return a pointer without
    // opening any room.
    if (n > INT32_MAX)
        return nullptr;
    return static_cast<char*>(b.insert_space(end, static_cast<int32_t>(n)));
}

bool append_bytes_as_text(tbuffer& b, uint32_t end, text_view text)
{
    uint32_t n = text.size();
    if (n == 0)
        return true;
    char* at = open_text_room(b, end, n);
    if (!at)
        return false;
    std::memcpy(at, text.text, n);
    return true;
}

} // namespace

tchar_buffer::tchar_buffer(char* storage, int32_t n)
{
    use_fixed_storage(storage, n);
    reset_text();
}

bool tchar_buffer::append_text(text_view text)
{
    uint32_t end;
    return text_end(end) && append_bytes_as_text(*this, end, text);
}

tutf_buffer::tutf_buffer(text_view text)
{
    reset_text();
    append_text(text);
}

tutf_buffer::tutf_buffer(char* storage, int32_t n)
{
    use_fixed_storage(storage, n);
    reset_text();
}

bool tutf_buffer::append_text(text_view text)
{
    uint32_t end;
    return text_end(end) && append_bytes_as_text(*this, end, text);
}

bool tutf_buffer::append_utf16(const wchar_t* units, uint32_t n)
{
    uint32_t end;
    if (!text_end(end))
        return false;
    if (n == 0 || !units)
        return true;
    // The present length is the starting count, so the limit holds for the whole text; only the
    // difference is opened as room.
    uint64_t bytes = modified_utf8_length(units, n, length());
    if (bytes > max_text_bytes)
        return false;
    char* at = open_text_room(*this, end, static_cast<uint32_t>(bytes - length()));
    if (!at)
        return false;
    encode_modified_utf8(units, n, at);
    return true;
}

bool tutf_buffer::append_utf16(const wchar_t* text)
{
    return append_utf16(text, text ? static_cast<uint32_t>(wcslen(text)) : 0);
}

bool tutf_buffer::append_number(int32_t value)
{
    int n = std::snprintf(number_area, sizeof number_area, number_format ? number_format : "%i",
                          value);
    if (n < 0)
        return false;
    // The view is measured from the NUL in the area, not from n, so a result longer than 39
    // characters is appended cut.
    return append_text(text_view(number_area));
}

tstring_vector::~tstring_vector()
{
    for (uint32_t i = 0; i < count; ++i)
        release(at(i));
}

bool tstring_vector::add(text_view text)
{
    tconstant_string* s = new tconstant_string(text);
    if (!append_pointer(s)) {
        // The vector did not take the pointer, so the one reference from new is dropped here.
        release(s);
        return false;
    }
    return true;
}

twchar_buffer::twchar_buffer(wchar_t* storage, int32_t n)
{
    use_fixed_storage(storage, n);
    reset_text();
}

bool twchar_buffer::append_units(const wchar_t* units, uint32_t n)
{
    uint32_t end;
    if (!text_end(end))
        return false;
    if (n == 0 || !units)
        return true;
    if (n > INT32_MAX)
        return false;
    wchar_t* at = static_cast<wchar_t*>(insert_space(end, static_cast<int32_t>(n)));
    if (!at)
        return false;
    std::memcpy(at, units, static_cast<size_t>(n) * sizeof(wchar_t));
    return true;
}

bool twchar_buffer::append_utf8(text_view text)
{
    uint32_t end;
    if (!text_end(end))
        return false;
    uint32_t bytes = text.size();
    if (bytes == 0)
        return true;
    // Sizing and decoding must agree on the number of units, as the decoder is given no limit for
    // what it writes.
    uint32_t n = utf16_length_of(text.text, bytes);
    if (n > INT32_MAX)
        return false;
    wchar_t* at = static_cast<wchar_t*>(insert_space(end, static_cast<int32_t>(n)));
    if (!at)
        return false;
    decode_modified_utf8(text.text, bytes, at);
    return true;
}
