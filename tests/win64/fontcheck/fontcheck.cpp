// Prints what GDI says of the three stock fonts, for the font natives'
// tests: one line per font,
//   WHICH FACE WEIGHT ITALIC UNDERLINED STRUCKOUT HEIGHT
// with WHICH 1 SYSTEM_FONT, 2 DEFAULT_GUI_FONT, 3 ANSI_FIXED_FONT and FACE
// the hexadecimal of the face name's UTF-16 units (four digits each).
#include <windows.h>

#include <cstdio>

int main()
{
    const int stock[] = {SYSTEM_FONT, DEFAULT_GUI_FONT, ANSI_FIXED_FONT};
    for (int i = 0; i < 3; ++i) {
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc || !SelectObject(dc, GetStockObject(stock[i])))
            return 1;
        wchar_t face[LF_FACESIZE + 1] = {};
        TEXTMETRICW m;
        if (!GetTextFaceW(dc, LF_FACESIZE, face) || !GetTextMetricsW(dc, &m))
            return 2;
        DeleteDC(dc);
        std::printf("%d ", i + 1);
        for (const wchar_t* p = face; *p; ++p)
            std::printf("%04x", static_cast<unsigned>(*p));
        std::printf(" %ld %u %u %u %ld\n", m.tmWeight, m.tmItalic, m.tmUnderlined, m.tmStruckOut,
                    m.tmHeight);
    }
    return 0;
}
