// The splash's pure rules: SplashScreen entries and the choice by screen size,
// the BMP checks and the layout of the copy into the DIB section.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "bmp_maker.h"
#include "splash_bitmap.h"
#include "splash_choice.h"

namespace {

config_table table(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    config_table t;
    for (const auto& e : entries) {
        t.keys.push_back(e.first);
        t.values.push_back(e.second);
    }
    t.count = int(t.keys.size());
    return t;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

} // namespace

TEST(SplashEntry, ParsesWidthHeightAndName)
{
    struct row { const char* value; int width; int height; const char* name; };
    const row rows[] = {
        {"640x480;SMALL", 640, 480, "SMALL"},
        {"1024xx768;;;LARGE", 1024, 768, "LARGE"},
        {"640x480;NAME;x", 640, 480, "NAME;x"},  // only the leading run of ';' goes
        {"640x480", 640, 480, ""},
        {"x480;N", 0, 480, "N"},
        {"640X480;N", 640, 0, "X480;N"},         // only a lower-case x separates
        {"99999999999x1;BIG", 2147483647, 1, "BIG"},
        {"", 0, 0, ""},
    };
    for (const auto& r : rows) {
        splash_entry e = parse_splash_entry(r.value);
        EXPECT_EQ(r.width, e.width) << r.value;
        EXPECT_EQ(r.height, e.height) << r.value;
        EXPECT_EQ(r.name, e.name) << r.value;
    }
}

TEST(SplashChoice, PicksByScreenSize)
{
    struct row { int screen_width; int screen_height; config_table config; const char* name; };
    const row rows[] = {
        {1280, 1024, table({{"SplashScreen", "640x480;SMALL"}, {"SplashScreen", "1024x768;LARGE"}}), "LARGE"},
        {800, 600, table({{"SplashScreen", "640x480;SMALL"}, {"SplashScreen", "1024x768;LARGE"}}), "SMALL"},
        {1024, 768, table({{"SplashScreen", "640x480;SMALL"}, {"SplashScreen", "1024x768;LARGE"}}), "LARGE"},
        // The first entry stands even when too large; a smaller one does not replace it.
        {800, 600, table({{"SplashScreen", "1024x768;LARGE"}, {"SplashScreen", "640x480;SMALL"}}), "LARGE"},
        // Wider (or taller) alone is enough, and only when it fits.
        {800, 600, table({{"SplashScreen", "300x500;A"}, {"SplashScreen", "400x100;B"}}), "B"},
        {800, 600, table({{"SplashScreen", "300x500;A"}, {"SplashScreen", "900x100;B"}}), "A"},
        // The same size is no improvement: the earlier entry stays.
        {800, 600, table({{"SplashScreen", "640x480;A"}, {"SplashScreen", "640x480;B"}}), "A"},
        // Other keys, and keys differing in case, are no SplashScreen entries.
        {800, 600, table({{"UseJavaVM", "true"}, {"splashscreen", "640x480;LOWER"},
                          {"SplashScreen", "320x200;ONLY"}, {"SplashScreenTitle", "640x480;T"}}), "ONLY"},
        {1280, 1024, table({{"SplashScreen", "100x100;A"}, {"SplashScreen", "200x200;B"},
                            {"SplashScreen", "150x150;C"}, {"SplashScreen", "1200x1000;D"}}), "D"},
        // Each entry is measured against the choice so far: not against the
        // first entry, nor against the entry before it when that one did not fit.
        {1280, 1024, table({{"SplashScreen", "100x100;A"}, {"SplashScreen", "200x200;B"},
                            {"SplashScreen", "150x150;C"}}), "B"},
        {1280, 1024, table({{"SplashScreen", "100x100;A"}, {"SplashScreen", "2000x2000;HUGE"},
                            {"SplashScreen", "150x150;C"}}), "C"},
    };
    for (const auto& r : rows) {
        auto choice = choose_splash(r.config, r.screen_width, r.screen_height);
        ASSERT_TRUE(choice.has_value()) << r.name;
        EXPECT_EQ(r.name, choice->name) << r.screen_width << "x" << r.screen_height;
    }
}

TEST(SplashChoice, NoEntryMeansNoSplash)
{
    EXPECT_FALSE(choose_splash(table({}), 800, 600).has_value());
    EXPECT_FALSE(choose_splash(table({{"UseJavaVM", "true"}, {"SplashScreenTitle", "x"}}), 800, 600).has_value());
}

TEST(SplashBitmap, AcceptsBottomUpUncompressedBitmapsOfTheFourDepths)
{
    for (int bits : {1, 4, 8, 24}) {
        bmp_spec spec;
        spec.bits = bits;
        std::string file = make_bmp(spec);
        bmp_layout layout;
        ASSERT_EQ(bmp_fault::none, plan_bmp(bytes(file), file.size(), layout)) << bits;
        EXPECT_EQ(8, layout.width);
        EXPECT_EQ(6, layout.height);
        EXPECT_EQ(bits, layout.bit_count);
        EXPECT_EQ(bits == 24 ? 0u : 1u << bits, layout.palette_size);
        EXPECT_EQ(layout.palette_size, layout.palette_copied);
        EXPECT_EQ(6u, layout.rows_copied);
    }
}

TEST(SplashBitmap, RefusesWhatItCannotShowAndSaysWhy)
{
    auto patched = [](size_t at, uint32_t value, int width) {
        std::string f = make_bmp(bmp_spec{});
        put_le(f, at, value, width);
        return f;
    };
    auto made = [](bmp_spec spec) { return make_bmp(spec); };
    struct row { std::string file; bmp_fault fault; };
    bmp_spec top_down; top_down.stored_height = -6;
    bmp_spec sixteen; sixteen.bits = 16; sixteen.palette_entries = 0;
    bmp_spec thirty_two; thirty_two.bits = 32; thirty_two.palette_entries = 0;
    bmp_spec rle8; rle8.bits = 8; rle8.compression = 1;
    bmp_spec bitfields; bitfields.compression = 3;
    bmp_spec core_header; core_header.header_size = 12;
    bmp_spec v5_header; v5_header.header_size = 124;
    const row rows[] = {
        {make_bmp(bmp_spec{}).substr(0, 53), bmp_fault::too_short},
        {std::string(), bmp_fault::too_short},
        {patched(1, 'N', 1), bmp_fault::signature},
        {made(core_header), bmp_fault::header_size},
        {made(v5_header), bmp_fault::header_size},
        {patched(18, 0, 4), bmp_fault::width},
        {patched(18, 65536, 4), bmp_fault::width},
        {patched(18, uint32_t(-8), 4), bmp_fault::width},
        {made(top_down), bmp_fault::top_down},
        {patched(22, 0, 4), bmp_fault::height},
        {patched(22, 65536, 4), bmp_fault::height},
        {made(sixteen), bmp_fault::bit_count},
        {made(thirty_two), bmp_fault::bit_count},
        {patched(28, 2, 2), bmp_fault::bit_count},
        {made(rle8), bmp_fault::compression},
        {made(bitfields), bmp_fault::compression},
        // Other formats given as a bitmap, known by their own signatures.
        {std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0'), bmp_fault::png},
        {std::string("\xff\xd8\xff\xe0", 4) + std::string(100, '\0'), bmp_fault::jpeg},
    };
    for (const auto& r : rows) {
        bmp_layout layout;
        EXPECT_EQ(r.fault, plan_bmp(bytes(r.file), r.file.size(), layout)) << bmp_fault_text(r.fault);
    }
    // Each refusal has its own sentence.
    std::set<std::string> texts;
    for (const auto& r : rows)
        texts.insert(bmp_fault_text(r.fault));
    EXPECT_EQ(10u, texts.size());
    // What image tools write names the way to a bitmap that is shown.
    const std::string remedy = "save it as an uncompressed 24-bit Windows BMP (version 3 header)";
    for (bmp_fault f : {bmp_fault::png, bmp_fault::jpeg, bmp_fault::signature, bmp_fault::header_size,
                        bmp_fault::top_down, bmp_fault::bit_count, bmp_fault::compression})
        EXPECT_NE(std::string::npos, std::string(bmp_fault_text(f)).find(remedy)) << bmp_fault_text(f);
    // The widest accepted size.
    std::string big = patched(18, 65535, 4);
    put_le(big, 22, 65535, 4);
    bmp_layout layout;
    EXPECT_EQ(bmp_fault::none, plan_bmp(bytes(big), big.size(), layout));
    EXPECT_EQ(0u, layout.rows_copied);
}

TEST(SplashBitmap, RowsArePaddedToFourBytes)
{
    struct row { int width; int bits; uint32_t row_bytes; };
    const row rows[] = {
        {1, 1, 4}, {32, 1, 4}, {33, 1, 8}, {7, 4, 4}, {9, 4, 8},
        {3, 8, 4}, {5, 8, 8}, {1, 24, 4}, {3, 24, 12}, {5, 24, 16}, {65535, 24, 196608},
    };
    for (const auto& r : rows) {
        bmp_spec spec;
        spec.width = r.width;
        spec.height = 1;
        spec.bits = r.bits;
        std::string file = make_bmp(spec);
        bmp_layout layout;
        ASSERT_EQ(bmp_fault::none, plan_bmp(bytes(file), file.size(), layout));
        EXPECT_EQ(r.row_bytes, layout.row_bytes) << r.width << "x" << r.bits;
        EXPECT_EQ(1u, layout.rows_copied) << r.width << "x" << r.bits;
    }
}

TEST(SplashBitmap, EightBitPaletteAndRowsComeFromTheirOffsets)
{
    bmp_spec spec;
    spec.bits = 8;
    spec.width = 5;
    std::string file = make_bmp(spec);
    bmp_layout layout;
    ASSERT_EQ(bmp_fault::none, plan_bmp(bytes(file), file.size(), layout));
    EXPECT_EQ(1078u, layout.pixel_offset);
    EXPECT_EQ(256u, layout.palette_copied);

    std::vector<uint8_t> palette(256 * 4, 0xEE), bits(size_t(layout.row_bytes) * 6, 0xEE);
    copy_bmp_palette(bytes(file), layout, palette.data());
    copy_bmp_rows(bytes(file), layout, bits.data());
    EXPECT_EQ(0, std::memcmp(palette.data(), file.data() + 54, palette.size()));
    EXPECT_EQ(0, std::memcmp(bits.data(), file.data() + 1078, bits.size()));
}

TEST(SplashBitmap, ShortPaletteEntriesAreBlack)
{
    // Rows right after four palette entries: the other 252 are not in the file.
    bmp_spec spec;
    spec.bits = 8;
    spec.palette_entries = 4;
    std::string file = make_bmp(spec);
    bmp_layout layout;
    ASSERT_EQ(bmp_fault::none, plan_bmp(bytes(file), file.size(), layout));
    EXPECT_EQ(256u, layout.palette_size);
    EXPECT_EQ(4u, layout.palette_copied);
    std::vector<uint8_t> palette(256 * 4, 0xEE);
    copy_bmp_palette(bytes(file), layout, palette.data());
    EXPECT_EQ(0, std::memcmp(palette.data(), file.data() + 54, 16));
    for (size_t i = 16; i < palette.size(); ++i)
        ASSERT_EQ(0, palette[i]) << i;

    // A file that ends inside its colour table yields only what it holds.
    std::string cut = make_bmp(bmp_spec{8, 6, 8});
    cut.resize(54 + 10 * 4 + 2);
    ASSERT_EQ(bmp_fault::none, plan_bmp(bytes(cut), cut.size(), layout));
    EXPECT_EQ(10u, layout.palette_copied);
    EXPECT_EQ(0u, layout.rows_copied);
}

TEST(SplashBitmap, TruncatedFileGivesTheWholeRowsBeforeTheCut)
{
    bmp_spec spec;  // 8 x 6, 24 bits: rows of 24 bytes from offset 54
    spec.keep_bytes = 54 + 24 * 2 + 10;
    std::string file = make_bmp(spec);
    bmp_layout layout;
    ASSERT_EQ(bmp_fault::none, plan_bmp(bytes(file), file.size(), layout));
    EXPECT_EQ(2u, layout.rows_copied);
    std::vector<uint8_t> bits(24 * 6, 0xEE);
    copy_bmp_rows(bytes(file), layout, bits.data());
    EXPECT_EQ(0, std::memcmp(bits.data(), file.data() + 54, 48));
    for (size_t i = 48; i < bits.size(); ++i)
        ASSERT_EQ(0xEE, bits[i]) << "byte " << i << " past the copied rows was written";
    // Told, with the sizes that show what was cut; a whole file is not.
    EXPECT_EQ("the file is 112 bytes, its header asks for 198: it holds 2 of its 6 rows and the splash shows "
              "only those (the rest stays black): save the bitmap again whole",
              bmp_short_text(layout, file.size()));
    std::string whole = make_bmp(bmp_spec{});
    ASSERT_EQ(bmp_fault::none, plan_bmp(bytes(whole), whole.size(), layout));
    EXPECT_EQ("", bmp_short_text(layout, whole.size()));
    // One byte short of the last row is short, too.
    whole.pop_back();
    ASSERT_EQ(bmp_fault::none, plan_bmp(bytes(whole), whole.size(), layout));
    EXPECT_NE("", bmp_short_text(layout, whole.size()));
}

TEST(SplashBitmap, OffsetsOutsideTheFileCopyNothingUnsafe)
{
    struct row { uint32_t offset; uint32_t palette; uint32_t rows; };
    // 8-bit, 8 x 6: 1078 + 6 rows of 8 bytes.
    const row rows[] = {
        {0xFFFFFFFFu, 256, 0},  // rows beyond the end
        {1126, 256, 0},         // exactly at the end
        {1078 + 8 * 5, 256, 1}, // only the last row in the file
        {10, 0, 6},             // before the colour table: no table, rows from there
        {54, 0, 6},
    };
    std::string file = make_bmp(bmp_spec{8, 6, 8});
    ASSERT_EQ(1126u, file.size());
    for (const auto& r : rows) {
        put_le(file, 10, r.offset, 4);
        bmp_layout layout;
        ASSERT_EQ(bmp_fault::none, plan_bmp(bytes(file), file.size(), layout));
        EXPECT_EQ(r.palette, layout.palette_copied) << r.offset;
        EXPECT_EQ(r.rows, layout.rows_copied) << r.offset;
    }
}
