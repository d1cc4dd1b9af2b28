// Test icon files made on the fly: 32-bit BMP-form images (with their AND
// mask) and PNG-compressed ones, every pixel opaque and of a known colour.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// 0x00RRGGBB of pixel (x, y) of the test image of the given size, y from the top.
inline uint32_t test_icon_colour(int size, int x, int y)
{
    // Red runs with x and green with y; the size enters blue, so images of different sizes differ.
    // Size 16 at (15, 0) gives 0xEF0050: 15 * 255 / 16 = 239, and 16 * 5 = 80.
    return uint32_t(x * 255 / size) << 16 | uint32_t(y * 255 / size) << 8 | uint32_t((size * 5 + x * y) & 255);
}

struct icon_image_spec {
    int size;
    bool png = false;
};

namespace icon_maker_detail {

inline void le(std::string& s, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s += char((v >> (8 * i)) & 255);
}
inline void be32(std::string& s, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        s += char((v >> (8 * i)) & 255);
}
inline uint32_t crc32(const std::string& s, size_t from)
{
    // The reflected CRC-32, bit by bit: 0u - (c & 1) is all ones when the low bit is set, else
    // zero.
    uint32_t c = 0xffffffffu;
    for (size_t i = from; i < s.size(); ++i) {
        c ^= uint8_t(s[i]);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}
inline void png_chunk(std::string& png, const char* type, const std::string& data)
{
    be32(png, uint32_t(data.size()));
    // Taken after the length is written, because a PNG chunk's CRC covers the type and data but
    // not the length.
    size_t start = png.size();
    png += type;
    png += data;
    be32(png, crc32(png, start));
}

// A PNG of RGBA rows, compressed as stored deflate blocks.
inline std::string png_image(int size)
{
    std::string raw;
    for (int y = 0; y < size; ++y) {
        raw += '\0';  // no filter
        for (int x = 0; x < size; ++x) {
            uint32_t c = test_icon_colour(size, x, y);
            raw += char(c >> 16), raw += char(c >> 8), raw += char(c), raw += char(255);
        }
    }
    // The zlib header; the checksum after the blocks is big-endian, while the block lengths are
    // little-endian.
    std::string z = "\x78\x01";
    // A stored block holds at most 65535 bytes. Size 256 makes 256 * 1025 = 262400 raw bytes, so
    // five blocks, the last of 260.
    for (size_t at = 0; at < raw.size(); at += 65535) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        z += char(at + n == raw.size() ? 1 : 0);
        le(z, uint32_t(n), 2);
        le(z, uint32_t(~n & 0xffff), 2);
        z += raw.substr(at, n);
    }
    // Adler-32 over the uncompressed bytes, filter bytes included.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw)
        a = (a + c) % 65521, b = (b + a) % 65521;
    be32(z, b << 16 | a);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    be32(header, uint32_t(size)), be32(header, uint32_t(size));
    // The literal ends at its first zero byte, so two bytes are added here and the resize supplies
    // the other three.
    header += "\x08\x06\x00\x00\x00";
    header.resize(13, '\0');
    png_chunk(png, "IHDR", header);
    png_chunk(png, "IDAT", z);
    png_chunk(png, "IEND", "");
    return png;
}

inline std::string bmp_image(int size)
{
    // One bit per pixel, rounded up to four bytes: size 48 gives 79 / 32 * 4 = 8.
    size_t mask_row = (size_t(size) + 31) / 32 * 4;
    std::string s;
    // The height is doubled because it counts the colour rows and the mask rows.
    le(s, 40, 4), le(s, uint32_t(size), 4), le(s, uint32_t(2 * size), 4), le(s, 1, 2), le(s, 32, 2);
    le(s, 0, 4), le(s, uint32_t(size * size * 4 + mask_row * size), 4), le(s, 0, 4), le(s, 0, 4);
    le(s, 0, 4), le(s, 0, 4);
    // BMP rows run from the bottom up.
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x)
            le(s, 0xff000000u | test_icon_colour(size, x, y), 4);
    s.append(mask_row * size, '\0');  // all shown
    return s;
}

}  // namespace icon_maker_detail

inline std::string make_icon(const std::vector<icon_image_spec>& images)
{
    using namespace icon_maker_detail;
    std::string head, data;
    le(head, 0, 2), le(head, 1, 2), le(head, uint32_t(images.size()), 2);
    // Image data starts after the 6-byte header and the 16-byte entries: at 38 for two images.
    size_t offset = 6 + 16 * images.size();
    for (const auto& image : images) {
        std::string bytes = image.png ? png_image(image.size) : bmp_image(image.size);
        // The field is one byte wide, and zero stands for 256.
        head += char(image.size >= 256 ? 0 : image.size), head += char(image.size >= 256 ? 0 : image.size);
        head += '\0', head += '\0';
        le(head, 1, 2), le(head, 32, 2), le(head, uint32_t(bytes.size()), 4), le(head, uint32_t(offset + data.size()), 4);
        data += bytes;
    }
    return head + data;
}
