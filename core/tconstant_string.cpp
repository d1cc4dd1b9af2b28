/*
 * Text enters in one form, and its character count and UTF-8 length are worked out at once; the
 * other forms are converted when asked for. UTF-16 is the hub: utf16_text widens or decodes what
 * exists, and utf8_text and latin1_text convert from its result. After construction
 * string_forms_lock guards the form pointers and their lengths, while characters_ no longer
 * changes and is read without it. A stored form is not replaced or freed before the destructor,
 * which keeps the pointers handed out valid.
 */
#include "core/tconstant_string.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/process_locks.h"
#include "core/utf.h"

namespace {

char* copy_bytes(const char* text, uint32_t n)
{
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (block) {
        if (n)
            std::memcpy(block, text, n);
        block[n] = 0;
    }
    return block;
}

} // namespace

tconstant_string::tconstant_string(text_view utf8)
{
    uint32_t n = utf8.size();
    utf8_ = copy_bytes(utf8.text, n);
    if (!utf8_)
        n = 0;
    utf8_length_ = static_cast<int32_t>(n);
    // Equal counts mean one byte per character, so the block serves as the 8-bit form too. A text
    // of the bytes C3 A9 has length 2 but 1 character, and gets no 8-bit form yet.
    characters_ = utf8_character_count(utf8_, n);
    if (utf8_ && characters_ == utf8_length_)
        text_8bit_ = utf8_;
}

tconstant_string::tconstant_string(const wchar_t* units, int32_t n)
{
    uint32_t len = !units ? 0 : (n < 0 ? static_cast<uint32_t>(std::wcslen(units)) : static_cast<uint32_t>(n));
    utf16_ = static_cast<wchar_t*>(std::malloc((static_cast<size_t>(len) + 1) * sizeof(wchar_t)));
    if (!utf16_)
        len = 0;
    else {
        if (len)
            std::memcpy(utf16_, units, len * sizeof(wchar_t));
        utf16_[len] = 0;
    }
    characters_ = static_cast<int32_t>(len);
    utf16_units_ = characters_;
    // Text whose UTF-8 form would pass the 32-bit counts has none (length 0).
    uint64_t bytes = modified_utf8_length(utf16_, len);
    utf8_length_ = bytes > max_text_bytes ? 0 : static_cast<int32_t>(bytes);
}

tconstant_string* tconstant_string::from_8bit(const char* text)
{
    tconstant_string* s = new tconstant_string();
    uint32_t n = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
    s->text_8bit_ = copy_bytes(text, n);
    if (!s->text_8bit_)
        n = 0;
    s->characters_ = static_cast<int32_t>(n);
    // A byte of 0x80 or above takes two bytes in UTF-8: "caf\xE9" has 4 characters and a UTF-8
    // length of 5, so its block is not shared.
    int64_t utf8 = n;
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(s->text_8bit_[i]);
        if (c == 0 || c >= 0x80)
            ++utf8;
    }
    s->utf8_length_ = static_cast<uint64_t>(utf8) > max_text_bytes ? 0 : static_cast<int32_t>(utf8);
    if (s->text_8bit_ && s->utf8_length_ == s->characters_)
        s->utf8_ = s->text_8bit_;
    return s;
}

tconstant_string::~tconstant_string()
{
    // When both forms are one block, it is freed once, as utf8_.
    if (text_8bit_ != utf8_)
        std::free(text_8bit_);
    std::free(utf8_);
    std::free(utf16_);
}

const wchar_t* tconstant_string::utf16_text()
{
    // Held through the whole conversion, so that two threads cannot both make the form and one
    // block be lost.
    tsection_guard guard(string_forms_lock().section());
    if (utf16_)
        return utf16_;
    // A shared block holds one byte per character, so it takes the plain widening branch below.
    if (utf8_ && utf8_ != text_8bit_) {
        // Sized by the decoder itself: for text that is not valid modified
        // UTF-8 the character count can be smaller than the units made.
        uint32_t n = utf16_length_of(utf8_, static_cast<uint32_t>(utf8_length_));
        wchar_t* w = static_cast<wchar_t*>(std::malloc((static_cast<size_t>(n) + 1) * sizeof(wchar_t)));
        // Nothing is stored on failure, so a later call tries again.
        if (!w)
            return L"";
        decode_modified_utf8(utf8_, static_cast<uint32_t>(utf8_length_), w);
        w[n] = 0;
        utf16_ = w;
        utf16_units_ = static_cast<int32_t>(n);
    } else if (text_8bit_) {
        // Every byte of the 8-bit form is one character, a 0 byte too.
        size_t n = static_cast<size_t>(characters_);
        wchar_t* w = static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t)));
        if (!w)
            return L"";
        for (size_t i = 0; i < n; ++i)
            w[i] = static_cast<unsigned char>(text_8bit_[i]);
        w[n] = 0;
        utf16_ = w;
        utf16_units_ = static_cast<int32_t>(n);
    } else {
        return L"";
    }
    return utf16_;
}

const char* tconstant_string::utf8_text()
{
    {
        tsection_guard guard(string_forms_lock().section());
        if (utf8_)
            return utf8_;
    }
    // Called with the lock given up, as utf16_text takes it itself. Another thread may make the
    // UTF-8 form in between, hence the second look: storing over it would lose a block already
    // handed out.
    const wchar_t* units = utf16_text();
    tsection_guard guard(string_forms_lock().section());
    if (utf8_)
        return utf8_;
    // A form that cannot be made has length 0, so that no caller reads the
    // length's worth of bytes from the empty text it gets instead.
    if (!utf16_) {
        utf8_length_ = 0;
        return "";
    }
    uint32_t n = static_cast<uint32_t>(utf16_units_);
    uint64_t bytes = modified_utf8_length(units, n);
    char* u = bytes > max_text_bytes ? nullptr : static_cast<char*>(std::malloc(static_cast<size_t>(bytes) + 1));
    if (!u) {
        utf8_length_ = 0;
        return "";
    }
    encode_modified_utf8(units, n, u);
    u[bytes] = 0;
    utf8_ = u;
    utf8_length_ = static_cast<int32_t>(bytes);
    // An 8-bit form made earlier by latin1_text keeps its own block, since callers may hold its
    // pointer; the two forms then stay separate even for ASCII.
    if (utf8_length_ == characters_ && !text_8bit_)
        text_8bit_ = utf8_;
    return utf8_;
}

const char* tconstant_string::latin1_text()
{
    {
        tsection_guard guard(string_forms_lock().section());
        if (text_8bit_)
            return text_8bit_;
    }
    const wchar_t* units = utf16_text();
    tsection_guard guard(string_forms_lock().section());
    if (text_8bit_)
        return text_8bit_;
    size_t n = static_cast<size_t>(utf16_units_);
    char* t = static_cast<char*>(std::malloc(n + 1));
    if (!t)
        return "";
    // U+00E9 becomes the byte 0xE9, U+20AC becomes '?'.
    for (size_t i = 0; i < n; ++i)
        t[i] = units[i] <= 0xFF ? static_cast<char>(units[i]) : '?';
    t[n] = 0;
    text_8bit_ = t;
    return text_8bit_;
}

int32_t tconstant_string::utf16_length()
{
    // Needed first: in a string made from bytes, utf16_units_ is 0 until the form exists.
    utf16_text();
    tsection_guard guard(string_forms_lock().section());
    return utf16_units_;
}

text_view tconstant_string::utf8_view()
{
    utf8_text();
    // Pointer and length are read under one lock, so that they belong together.
    tsection_guard guard(string_forms_lock().section());
    if (!utf8_)
        return text_view("", 0);
    return text_view(utf8_, utf8_length_);
}

int32_t tconstant_string::utf8_length() const
{
    // Does not make the form: the length was worked out at construction, and utf8_text later sets
    // it again, to 0 if it fails.
    tsection_guard guard(string_forms_lock().section());
    return utf8_length_;
}

bool tconstant_string::has_utf16() const
{
    tsection_guard guard(string_forms_lock().section());
    return utf16_ != nullptr;
}

bool tconstant_string::has_utf8() const
{
    tsection_guard guard(string_forms_lock().section());
    return utf8_ != nullptr;
}

bool tconstant_string::has_8bit() const
{
    tsection_guard guard(string_forms_lock().section());
    return text_8bit_ != nullptr;
}

bool tconstant_string::shares_8bit_block() const
{
    tsection_guard guard(string_forms_lock().section());
    return text_8bit_ != nullptr && text_8bit_ == utf8_;
}
