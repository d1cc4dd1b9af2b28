/*
 * Measures and converts text between UTF-16 and modified UTF-8 in two steps: the caller sizes a
 * block with a length function, then converts into it. Each pair shares its rules, the encoding
 * side the same unit ranges and the decoding side sequence_length, so the second step writes
 * exactly what the first counted. Changing one half of a pair alone would overrun or underfill the
 * block.
 */
#include "core/utf.h"

#include <cstring>

uint64_t modified_utf8_length(const wchar_t* units, uint32_t n, uint64_t before)
{
    uint64_t bytes = before;
    for (uint32_t i = 0; i < n; ++i) {
        unsigned u = static_cast<uint16_t>(units[i]);
        // Zero fails the first test and so costs two bytes: the units 0041, 0000, 20AC add 1 + 2 +
        // 3 = 6.
        bytes += (u >= 1 && u <= 0x7F) ? 1 : (u <= 0x7FF ? 2 : 3);
    }
    return bytes;
}

void encode_modified_utf8(const wchar_t* units, uint32_t n, char* out)
{
    unsigned char* o = reinterpret_cast<unsigned char*>(out);
    for (uint32_t i = 0; i < n; ++i) {
        unsigned u = static_cast<uint16_t>(units[i]);
        // The ranges must stay those of modified_utf8_length. Unit 20AC takes the last branch and
        // becomes E2 82 AC.
        if (u >= 1 && u <= 0x7F) {
            *o++ = static_cast<unsigned char>(u);
        } else if (u <= 0x7FF) {
            *o++ = static_cast<unsigned char>(0xC0 | (u >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else {
            *o++ = static_cast<unsigned char>(0xE0 | (u >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        }
    }
}

namespace {

// Length of the sequence starting at b[i], 0 when b[i] starts none (that
// byte is then one unit by itself).
inline uint32_t sequence_length(const unsigned char* b, uint32_t i, uint32_t n)
{
    unsigned c = b[i];
    if (c < 0x80)
        return 1;
    uint32_t len = (c & 0xE0) == 0xC0 ? 2 : ((c & 0xF0) == 0xE0 ? 3 : 0);
    // Both callers keep i below n, so n - i cannot wrap; the test stops the decoder from reading
    // past the end.
    return (len != 0 && n - i >= len) ? len : 0;
}

// The length of the all-ASCII words that start b[0..n): text that is ASCII
// at its start (names, paths, most texts) goes a word at a time; the loops
// for the rest stay as tight as they were.
inline uint32_t ascii_prefix(const unsigned char* b, uint32_t n)
{
    uint32_t i = 0;
    for (uint64_t w; n - i >= 8; i += 8) {
        std::memcpy(&w, b + i, sizeof w);
        // A set top bit in one of the eight bytes ends the run: 20 ASCII bytes give 16, and the
        // callers' loops take the last 4.
        if (w & 0x8080808080808080ull)
            break;
    }
    return i;
}

} // namespace

uint32_t utf16_length_of(const char* bytes, uint32_t n)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
    uint32_t i = ascii_prefix(b, n);
    uint32_t units = i;
    for (; i < n; ++units) {
        uint32_t len = sequence_length(b, i, n);
        i += len ? len : 1;
    }
    return units;
}

void decode_modified_utf8(const char* bytes, uint32_t n, wchar_t* out)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
    uint32_t i = ascii_prefix(b, n);
    for (uint32_t k = 0; k < i; ++k)
        out[k] = static_cast<wchar_t>(b[k]);
    out += i;
    while (i < n) {
        switch (sequence_length(b, i, n)) {
        case 1:
            *out++ = static_cast<wchar_t>(b[i]);
            i += 1;
            break;
        case 2:
            *out++ = static_cast<wchar_t>(((b[i] & 0x1F) << 6) | (b[i + 1] & 0x3F));
            i += 2;
            break;
        case 3:
            *out++ = static_cast<wchar_t>(((b[i] & 0x0F) << 12) | ((b[i + 1] & 0x3F) << 6) |
                                          (b[i + 2] & 0x3F));
            i += 3;
            break;
        default:
            *out++ = utf8_replacement_unit;
            i += 1;
            break;
        }
    }
}

int32_t utf8_character_count(const char* bytes, uint32_t n)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
    // Signed and wider than the result, as lead bytes can take it below zero: a lone E2 gives 1 -
    // 2 = -1, returned as 0.
    int64_t count = n;
    for (uint32_t i = 0; i < n; ++i) {
        if ((b[i] & 0xE0) == 0xC0)
            count -= 1;
        else if ((b[i] & 0xF0) == 0xE0)
            count -= 2;
    }
    return count < 0 ? 0 : static_cast<int32_t>(count);
}

bool holds_nul(const char* bytes, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0 || (b == 0xC0 && i + 1 < n && static_cast<unsigned char>(bytes[i + 1]) == 0x80))
            return true;
    }
    return false;
}
