// Style bits of a font from its metrics, and the requests with a stock font.
#include <gtest/gtest.h>
#include <windows.h>

#include "desktop/system_fonts.h"

TEST(SystemFonts, StyleBitsFromTheMetrics)
{
    struct row {
        LONG weight;
        BYTE italic, underlined, struck;
        int32_t style;
    };
    // Bold is 1 from weight 500 up, italic 2, underline 4 and strikeout 8, added together: the
    // last row has all four, 15. Its italic byte of 255 shows that any nonzero value counts.
    const row rows[] = {{400, 0, 0, 0, 0}, {499, 0, 0, 0, 0}, {500, 0, 0, 0, 1},
                        {700, 0, 0, 0, 1}, {400, 1, 0, 0, 2}, {400, 0, 1, 0, 4},
                        {400, 0, 0, 1, 8}, {900, 255, 1, 1, 15}};
    for (const row& r : rows) {
        TEXTMETRICA m = {};
        m.tmWeight = r.weight;
        m.tmItalic = r.italic;
        m.tmUnderlined = r.underlined;
        m.tmStruckOut = r.struck;
        EXPECT_EQ(r.style, font_style_bits(m)) << r.weight;
    }
}

TEST(SystemFonts, ThreeRequestsHaveAStockFont)
{
    EXPECT_EQ(SYSTEM_FONT, stock_font_object(1));
    EXPECT_EQ(DEFAULT_GUI_FONT, stock_font_object(2));
    EXPECT_EQ(ANSI_FIXED_FONT, stock_font_object(3));
    // 13 is the value of SYSTEM_FONT itself, so a stock object number passed as a request must be
    // refused.
    for (int which : {0, 4, -1, 13})
        EXPECT_EQ(-1, stock_font_object(which)) << which;
}
