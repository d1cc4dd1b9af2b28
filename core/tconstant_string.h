// Shared immutable text. It is held in up to three forms, each made on first
// demand and kept: 8-bit (Latin-1), modified UTF-8 and UTF-16. For plain
// ASCII text the 8-bit and the UTF-8 form are one block.
#pragma once
#include <cstdint>

#include "core/text_view.h"
#include "core/tref_object.h"

class tconstant_string : public tref_object {
public:
    // From modified UTF-8 text.
    explicit tconstant_string(text_view utf8);
    // From UTF-16 units (n < 0: up to the NUL).
    tconstant_string(const wchar_t* units, int32_t n);
    // From NUL-terminated 8-bit (Latin-1) text; null counts as empty.
    static tconstant_string* from_8bit(const char* text);
    ~tconstant_string() override;

    // The forms, made on first demand; the pointers stay valid for the life
    // of the string. Safe to call from several threads at once.
    const wchar_t* utf16_text();
    // A form that cannot be made (out of memory, or more bytes than the
    // 32-bit counts hold) is the empty text, and utf8_length is then 0.
    const char* utf8_text();
    // The UTF-8 form and its length read together: the way to use both.
    text_view utf8_view();
    // Units of the UTF-16 form (made on demand); U+0000 may occur inside.
    int32_t utf16_length();
    // The Latin-1 form; characters beyond U+00FF become '?'.
    const char* latin1_text();

    // Which forms exist now.
    bool has_utf16() const;
    bool has_utf8() const;
    bool has_8bit() const;
    // Whether the 8-bit and the UTF-8 form are one block.
    bool shares_8bit_block() const;

    // UTF-16 units of the text.
    int32_t character_count() const { return characters_; }
    // Bytes of the UTF-8 form; 0 after the form could not be made.
    int32_t utf8_length() const;

private:
    tconstant_string() = default;

    char* text_8bit_ = nullptr;
    char* utf8_ = nullptr;
    wchar_t* utf16_ = nullptr;
    int32_t utf16_units_ = 0;
    int32_t characters_ = 0;
    int32_t utf8_length_ = 0;
};
