// Test bitmaps made on the fly, and an independent reading of their pixels.
#pragma once

#include <cstdint>
#include <string>

struct bmp_spec {
    int width = 8;
    int height = 6;
    int bits = 24;
    // Header fields a refused bitmap breaks; defaults make a valid file.
    int32_t stored_height = 0;  // 0: height
    uint32_t header_size = 40;
    uint32_t compression = 0;
    int palette_entries = -1;   // -1: the full table for the bit count
    size_t keep_bytes = std::string::npos;  // cut the file after this many bytes
};

inline uint32_t test_palette_colour(uint32_t i)  // 0x00RRGGBB
{
    return ((i * 37 + 11) & 255) << 16 | ((i * 101 + 23) & 255) << 8 | ((i * 59 + 71) & 255);
}

// 0x00RRGGBB of pixel (x, y), y counted from the top.
inline uint32_t test_pixel_colour(int bits, int x, int y)
{
    if (bits == 24)
        return uint32_t((x * 13 ^ y * 5) & 255) << 16 | uint32_t((y * 11 + x * 3) & 255) << 8 |
               uint32_t((x * 7 + y) & 255);
    return test_palette_colour(uint32_t(x * 3 + y * 5) % (1u << bits));
}

inline void put_le(std::string& s, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s[at + i] = char((v >> (8 * i)) & 255);
}

inline std::string make_bmp(const bmp_spec& spec)
{
    int entries = spec.bits > 8 ? 0 : (spec.palette_entries >= 0 ? spec.palette_entries : 1 << spec.bits);
    size_t row = ((size_t(spec.width) * spec.bits + 7) / 8 + 3) / 4 * 4;
    size_t offset = 54 + size_t(entries) * 4;
    std::string s(offset + row * spec.height, '\0');
    s[0] = 'B';
    s[1] = 'M';
    put_le(s, 2, uint32_t(s.size()), 4);
    put_le(s, 10, uint32_t(offset), 4);
    put_le(s, 14, spec.header_size, 4);
    put_le(s, 18, uint32_t(spec.width), 4);
    put_le(s, 22, uint32_t(spec.stored_height ? spec.stored_height : spec.height), 4);
    put_le(s, 26, 1, 2);
    put_le(s, 28, uint32_t(spec.bits), 2);
    put_le(s, 30, spec.compression, 4);
    put_le(s, 34, uint32_t(row * spec.height), 4);
    for (int i = 0; i < entries; ++i)
        put_le(s, 54 + size_t(i) * 4, test_palette_colour(uint32_t(i)), 4);  // B, G, R, 0
    for (int y = 0; y < spec.height; ++y) {
        size_t start = offset + size_t(spec.height - 1 - y) * row;  // bottom row first
        for (int x = 0; x < spec.width; ++x) {
            if (spec.bits == 24) {
                put_le(s, start + size_t(x) * 3, test_pixel_colour(24, x, y), 3);
                continue;
            }
            if (spec.bits > 8)
                continue;  // depths the splash refuses: rows of zeros will do
            uint32_t index = uint32_t(x * 3 + y * 5) % (1u << spec.bits);
            size_t bit = size_t(x) * spec.bits;
            int shift = 8 - spec.bits - int(bit % 8);
            s[start + bit / 8] = char(uint8_t(s[start + bit / 8]) | index << shift);
        }
    }
    if (spec.keep_bytes < s.size())
        s.resize(spec.keep_bytes);
    return s;
}

// 0x00RRGGBB of pixel (x, y) of a bottom-up BI_RGB file, read from the file
// itself; 0 (black) for a pixel whose row the file does not hold.
inline uint32_t bmp_file_pixel(const std::string& s, int x, int y)
{
    auto get = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
        return v;
    };
    uint32_t offset = get(10, 4);
    int width = int(get(18, 4)), height = int(get(22, 4)), bits = int(get(28, 2));
    size_t row = ((size_t(width) * bits + 7) / 8 + 3) / 4 * 4;
    size_t start = offset + size_t(height - 1 - y) * row;
    if (start + row > s.size())
        return 0;
    if (bits == 24)
        return get(start + size_t(x) * 3, 3);
    size_t bit = size_t(x) * bits;
    uint32_t index = (uint8_t(s[start + bit / 8]) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    return get(54 + size_t(index) * 4, 4) & 0xffffff;
}
