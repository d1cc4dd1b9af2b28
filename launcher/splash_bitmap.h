// The splash bitmap: which BMP files the splash accepts and how one is laid
// out into a DIB section. Pure, so that the tailoring tool and the tests use
// the very rules the launcher applies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class bmp_fault {
    none,
    too_short,    // fewer than the 54 bytes of the two headers
    png,          // a PNG image given as a bitmap
    jpeg,         // a JPEG image given as a bitmap
    signature,    // not "BM"
    header_size,  // not a 40-byte BITMAPINFOHEADER
    width,        // outside 1..65535
    top_down,     // negative height
    height,       // outside 1..65535
    bit_count,    // not 1, 4, 8 or 24
    compression,  // not BI_RGB
};

// A short English sentence naming the rule a bitmap breaks and, where the
// file was made by an image tool, how to save it so that it is shown.
const char* bmp_fault_text(bmp_fault fault);

constexpr uint32_t bmp_headers_size = 54;

struct bmp_layout {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bit_count = 0;
    uint32_t pixel_offset = 0;    // bfOffBits
    uint32_t palette_size = 0;    // colour table entries of the DIB: 2^bits, none for 24 bits
    uint32_t palette_copied = 0;  // of them, how many the file supplies
    uint32_t row_bytes = 0;       // one stored row, padded to 4 bytes
    uint32_t rows_copied = 0;     // whole rows the file holds, at most height
};

// Checks the headers and plans the copy. Anything but bmp_fault::none means
// the bitmap is refused, and with it the splash.
bmp_fault plan_bmp(const uint8_t* data, size_t size, bmp_layout& layout);

// Empty for a bitmap the file holds whole; else a warning that it holds
// fewer rows than its header gives (the splash shows only those). size: the
// file's size.
std::string bmp_short_text(const bmp_layout& layout, size_t size);

// Colour table: palette_size 4-byte entries; those the file does not supply
// are zero (black).
void copy_bmp_palette(const uint8_t* data, const bmp_layout& layout, uint8_t* palette);

// Copies the rows the file holds completely, bottom row first as stored; the
// rest of bits (row_bytes * height bytes) is left as it was.
void copy_bmp_rows(const uint8_t* data, const bmp_layout& layout, uint8_t* bits);
