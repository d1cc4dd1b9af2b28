// zorbit_splash FILE: writes Zorbit's splash bitmap, a 24-bit bottom-up BMP
// of 480x270: a dusk gradient with the name in block letters.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int width = 480, height = 270;

// 5x7 glyphs, one string a row, '#' set.
struct glyph {
    char c;
    const char* rows[7];
};
// Holds just the letters of the name drawn below. A letter missing here would draw nothing but
// still take up its width.
const glyph glyphs[] = {
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'I', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
};

void put16(std::string& s, uint16_t v) { s += char(v & 0xff), s += char(v >> 8); }
// The low half goes first, so the four bytes come out little-endian as BMP fields require.
void put32(std::string& s, uint32_t v) { put16(s, uint16_t(v)), put16(s, uint16_t(v >> 16)); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorbit_splash FILE\n");
        return 2;
    }
    // Top row first while drawing; stored bottom-up.
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Red and blue grow downwards, green to the right. The largest values are 79, 69 and
            // 209, so each fits its byte when packed.
            uint32_t r = 20 + 60 * y / height, g = 30 + 40 * x / width, b = 90 + 120 * y / height;
            pixels[size_t(y) * width + x] = r << 16 | g << 8 | b;
        }
    const std::string name = "ZORBIT";
    const int scale = 10, advance = 6 * scale;
    // The last letter needs no gap after it, so one scale is given back: (480 - 360 + 10) / 2 = 65
    // from the left, and (270 - 70) / 2 = 100 from the top.
    int left = (width - int(name.size()) * advance + scale) / 2, top = (height - 7 * scale) / 2;
    for (size_t i = 0; i < name.size(); ++i)
        for (const glyph& g : glyphs) {
            if (g.c != name[i])
                continue;
            // Every set cell of the glyph becomes a block of 10 by 10 pixels, and letter i starts
            // i * 60 pixels to the right of the first.
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g.rows[row][col] == '#')
                        for (int dy = 0; dy < scale; ++dy)
                            for (int dx = 0; dx < scale; ++dx)
                                pixels[size_t(top + row * scale + dy) * width + left + int(i) * advance +
                                       col * scale + dx] = 0xf0c040;
        }

    // BMP rows are padded to a multiple of four bytes. At this width 1440 already is one, so the
    // image takes 1440 * 270 = 388800 bytes.
    const uint32_t row_bytes = (width * 3 + 3) & ~3u, image = row_bytes * height;
    std::string bmp = "BM";
    // The pixels start at 54, after a file header of 14 bytes and an info header of 40; the whole
    // file is 388854 bytes.
    put32(bmp, 54 + image), put32(bmp, 0), put32(bmp, 54);
    // A positive height declares the rows to be stored bottom-up, which the loop below must match.
    put32(bmp, 40), put32(bmp, width), put32(bmp, height), put16(bmp, 1), put16(bmp, 24);
    put32(bmp, 0), put32(bmp, image), put32(bmp, 2835), put32(bmp, 2835), put32(bmp, 0), put32(bmp, 0);
    for (int y = height - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[size_t(y) * width + x];
            // BMP stores blue, green, red, which is the packed value from its low byte up.
            row += char(p & 0xff), row += char(p >> 8 & 0xff), row += char(p >> 16 & 0xff);
        }
        // Fills the row up to its padded length; this matters once the width is no longer a
        // multiple of four.
        row.resize(row_bytes, 0);
        bmp += row;
    }
    FILE* out = std::fopen(argv[1], "wb");
    // The tests run in order and stop at the first failure, so a file that did not open is neither
    // written nor closed.
    if (!out || std::fwrite(bmp.data(), 1, bmp.size(), out) != bmp.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "zorbit_splash: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
