// zorbit_icon FILE: writes Zorbit's icon, images of 16, 32 and 48 pixels in
// the splash bitmap's colours: a dusk disc with a gold Z.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes the low byte first, as the icon format wants, whatever the byte order of the machine.
void put16(std::string& s, uint16_t v) { s += char(v & 0xff), s += char(v >> 8); }
void put32(std::string& s, uint32_t v) { put16(s, uint16_t(v)), put16(s, uint16_t(v >> 16)); }

// 0xAARRGGBB of pixel (x, y), y from the top.
uint32_t pixel(int size, int x, int y)
{
    // The centre lies between pixels for even sizes: at 16 it is 7.5 with radius 8, so corner (0,
    // 0) has squared distance 112.5, over 64, and is left out.
    double c = (size - 1) / 2.0, dx = x - c, dy = y - c, r = size / 2.0;
    if (dx * dx + dy * dy > r * r)
        return 0;  // transparent outside the disc
    // Size 32 gives a margin of 6, a 20-pixel square for the letter and strokes of 3.
    int margin = size / 5, inner = size - 2 * margin, stroke = size >= 32 ? size / 10 : 2;
    int ix = x - margin, iy = y - margin;
    // Two bars joined by a diagonal: a constant ix + iy runs down to the left, and at size 32 the
    // band covers sums 17 to 21.
    bool z = ix >= 0 && iy >= 0 && ix < inner && iy < inner &&
             (iy < stroke || iy >= inner - stroke ||
              (ix + iy >= inner - stroke && ix + iy < inner - stroke + stroke * 3 / 2 + 1));
    if (z)
        return 0xfff0c040;
    // Each channel stays below 256 (blue ends under 210), so the shifts need no masks.
    uint32_t red = 20 + 60 * y / size, green = 30 + 40 * x / size, blue = 90 + 120 * y / size;
    return 0xff000000u | red << 16 | green << 8 | blue;
}

// A 32-bit BMP-form image: header, colour rows bottom-up, AND mask rows.
std::string image(int size)
{
    // Mask rows hold one bit a pixel, padded to 32 bits: 4 bytes at size 16, 8 at size 48.
    uint32_t mask_row = uint32_t(size + 31) / 32 * 4;
    std::string s;
    // The height is doubled because an icon image counts its colour and mask rows together.
    put32(s, 40), put32(s, uint32_t(size)), put32(s, uint32_t(2 * size)), put16(s, 1), put16(s, 32);
    put32(s, 0), put32(s, uint32_t(size * size * 4) + mask_row * uint32_t(size)), put32(s, 0), put32(s, 0);
    put32(s, 0), put32(s, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x)
            put32(s, pixel(size, x, y));
    for (int y = size - 1; y >= 0; --y) {
        std::string row(mask_row, '\0');
        // A set bit means transparent, with the leftmost pixel in the highest bit.
        for (int x = 0; x < size; ++x)
            if (!(pixel(size, x, y) >> 24))
                row[size_t(x / 8)] = char(row[size_t(x / 8)] | 0x80 >> (x % 8));
        s += row;
    }
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorbit_icon FILE\n");
        return 2;
    }
    const int sizes[] = {16, 32, 48};
    std::string head, data;
    // The last number is the count of entries and must match sizes.
    put16(head, 0), put16(head, 1), put16(head, 3);
    for (int size : sizes) {
        std::string bytes = image(size);
        head += char(size), head += char(size), head += '\0', head += '\0';
        put16(head, 1), put16(head, 32), put32(head, uint32_t(bytes.size()));
        // Offsets count from the start of the file: 54 for the first image and, as that one takes
        // 1128 bytes, 1182 for the second. The entry must therefore be written before its image
        // joins data.
        put32(head, uint32_t(6 + 16 * 3 + data.size()));
        data += bytes;
    }
    std::string ico = head + data;
    FILE* out = std::fopen(argv[1], "wb");
    // Buffered bytes may fail only on closing, so fclose is checked too.
    if (!out || std::fwrite(ico.data(), 1, ico.size(), out) != ico.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "zorbit_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
