/*
 * Decides whether a BMP can be shown and copies an accepted one into the memory of a DIB section.
 * plan_bmp has to run first and return bmp_fault::none: it limits the palette and row counts to
 * what the file holds, and the copy functions rely on those counts without checking again. The
 * text functions put a refusal or a shortfall into words for the user.
 */
#include "splash_bitmap.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened before its shift; a plain int would overflow when a high byte moves up by
// 24.
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace

// Has to stay a string literal, since it is joined to the neighbouring literals at compile time.
#define NUV_BMP_REMEDY "; save it as an uncompressed 24-bit Windows BMP (version 3 header)"

const char* bmp_fault_text(bmp_fault fault)
{
    switch (fault) {
    case bmp_fault::none: return "the bitmap is accepted";
    case bmp_fault::too_short:
        return "the file is shorter than the 54 bytes of the BMP headers (cut short, or no bitmap)" NUV_BMP_REMEDY;
    case bmp_fault::png: return "the file is a PNG image, not a Windows BMP" NUV_BMP_REMEDY;
    case bmp_fault::jpeg: return "the file is a JPEG image, not a Windows BMP" NUV_BMP_REMEDY;
    case bmp_fault::signature: return "the file does not begin with \"BM\", so it is no Windows BMP" NUV_BMP_REMEDY;
    case bmp_fault::header_size:
        return "the info header is not a 40-byte BITMAPINFOHEADER (image tools often write a V4 or V5 header)" NUV_BMP_REMEDY;
    case bmp_fault::width: return "the width is not between 1 and 65535";
    case bmp_fault::top_down:
        return "the rows are stored top-down (negative height); only bottom-up bitmaps are shown" NUV_BMP_REMEDY
               ", which stores its rows bottom-up";
    case bmp_fault::height: return "the height is not between 1 and 65535";
    case bmp_fault::bit_count:
        return "the bit count is not 1, 4, 8 or 24 (16- and 32-bit bitmaps are not shown)" NUV_BMP_REMEDY;
    case bmp_fault::compression: return "the bitmap is compressed (only BI_RGB is shown)" NUV_BMP_REMEDY;
    }
    return "unknown fault";
}

bmp_fault plan_bmp(const uint8_t* data, size_t size, bmp_layout& layout)
{
    layout = bmp_layout{};
    // Other image formats, named by their own signatures.
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        return bmp_fault::png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return bmp_fault::jpeg;
    // The header reads below stay within these 54 bytes, so this test must precede them. The image
    // signatures above check their own lengths, so a 20-byte PNG is still reported as a PNG.
    if (size < bmp_headers_size)
        return bmp_fault::too_short;
    if (data[0] != 'B' || data[1] != 'M')
        return bmp_fault::signature;
    if (u32(data + 14) != 40)
        return bmp_fault::header_size;
    int32_t width = int32_t(u32(data + 18));
    int32_t height = int32_t(u32(data + 22));
    uint16_t bits = u16(data + 28);
    if (width < 1 || width > 65535)
        return bmp_fault::width;
    // Tested before the range, or a top-down bitmap would be reported as a wrong height.
    if (height < 0)
        return bmp_fault::top_down;
    if (height < 1 || height > 65535)
        return bmp_fault::height;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return bmp_fault::bit_count;
    if (u32(data + 30) != 0)
        return bmp_fault::compression;

    layout.width = width;
    layout.height = height;
    layout.bit_count = bits;
    layout.pixel_offset = u32(data + 10);
    layout.palette_size = bits == 24 ? 0 : 1u << bits;
    // The table runs from the end of the headers to the pixel rows; never
    // past the end of the file.
    uint32_t before_rows = layout.pixel_offset > bmp_headers_size ? (layout.pixel_offset - bmp_headers_size) / 4 : 0;
    uint64_t in_file = (size - bmp_headers_size) / 4;
    // An 8-bit bitmap has 256 entries, but with its pixels at offset 310 only (310 - 54) / 4 = 64
    // are copied, fewer still if the file ends sooner.
    layout.palette_copied = uint32_t(std::min<uint64_t>({layout.palette_size, before_rows, in_file}));
    // Bits are rounded up to bytes, then to a multiple of 4: 10 pixels of 24 bits are 30 bytes,
    // stored as 32.
    layout.row_bytes = ((uint32_t(width) * bits + 7) / 8 + 3) / 4 * 4;
    uint64_t after_offset = layout.pixel_offset < size ? size - layout.pixel_offset : 0;
    // The division drops a row cut off midway: 100 bytes left with rows of 32 give 3. A width of
    // at least 1 makes row_bytes at least 4, so it is never zero.
    layout.rows_copied = uint32_t(std::min<uint64_t>(uint64_t(height), after_offset / layout.row_bytes));
    return bmp_fault::none;
}

std::string bmp_short_text(const bmp_layout& layout, size_t size)
{
    if (layout.rows_copied >= uint32_t(layout.height))
        return "";
    // Computed in 64 bits, as the largest accepted size, 65535 rows of 196608 bytes, does not fit
    // in 32.
    uint64_t needed = uint64_t(layout.pixel_offset) + uint64_t(layout.row_bytes) * uint32_t(layout.height);
    return "the file is " + std::to_string(size) + " bytes, its header asks for " + std::to_string(needed) +
           ": it holds " + std::to_string(layout.rows_copied) + " of its " + std::to_string(layout.height) +
           " rows and the splash shows only those (the rest stays black): save the bitmap again whole";
}

void copy_bmp_palette(const uint8_t* data, const bmp_layout& layout, uint8_t* palette)
{
    // Clearing comes first, since the copy may fill only the front of the table. For 24 bits both
    // sizes are 0.
    std::memset(palette, 0, size_t(layout.palette_size) * 4);
    std::memcpy(palette, data + bmp_headers_size, size_t(layout.palette_copied) * 4);
}

void copy_bmp_rows(const uint8_t* data, const bmp_layout& layout, uint8_t* bits)
{
    // One block copy is enough because file and DIB pad rows alike. Rows are stored bottom first,
    // so those missing from a short file are the top ones.
    std::memcpy(bits, data + layout.pixel_offset, size_t(layout.rows_copied) * layout.row_bytes);
}
