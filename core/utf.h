// Modified UTF-8 (the form the Java Native Interface uses) to and from
// UTF-16. Each UTF-16 unit is encoded by itself: U+0000 takes the two bytes
// C0 80 and a surrogate pair becomes two three-byte sequences.
#pragma once
#include <cstdint>

#include "core/text_view.h"

// Bytes needed for n units, added to the bytes counted before them. The sum
// is 64-bit: 2^31 units can take three times as many bytes.
uint64_t modified_utf8_length(const wchar_t* units, uint32_t n, uint64_t before = 0);
// The most bytes a text may have: counts are signed 32-bit. Longer text is
// refused, never encoded into a smaller block.
constexpr uint64_t max_text_bytes = 0x7FFFFFFF;
// Writes exactly modified_utf8_length(units, n) bytes; no terminator.
void encode_modified_utf8(const wchar_t* units, uint32_t n, char* out);

// The unit a byte that starts no sequence decodes to.
constexpr wchar_t utf8_replacement_unit = 0xFFFD;

// Units that n bytes decode to: one per sequence of 1, 2 or 3 bytes, one per
// byte that starts no sequence (a stray continuation byte, F0 and above, or
// a lead byte whose sequence is cut off by the end of the text).
uint32_t utf16_length_of(const char* bytes, uint32_t n);
// Writes exactly utf16_length_of(bytes, n) units; no terminator. Never reads
// past the n bytes.
void decode_modified_utf8(const char* bytes, uint32_t n, wchar_t* out);

// Characters of UTF-8 text as tconstant_string and os_error_text count them:
// the byte count less 1 for every 110xxxxx and 2 for every 1110xxxx byte,
// never below 0.
int32_t utf8_character_count(const char* bytes, uint32_t n);

// Whether UTF-8 text holds U+0000: a NUL byte within its n bytes, or the two
// bytes C0 80 that stand for it in modified UTF-8. Its UTF-16 form would end
// there, so such a text names no file, key or value.
bool holds_nul(const char* bytes, uint32_t n);
inline bool holds_nul(text_view text)
{
    return text.text && holds_nul(text.text, text.size());
}
