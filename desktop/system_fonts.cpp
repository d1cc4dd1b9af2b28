/*
 * Builds a Java font object from one of the stock fonts of Windows. loadSystemFont first measures
 * the system font for the height, then reads the face name and style of the requested font, and
 * last passes all three to the Java constructor. Each font is measured by selecting it into a
 * short-lived memory device context. The fonts are stock objects owned by the system, so none is
 * deleted here. A failure at any step gives null.
 */
#include "desktop/system_fonts.h"

#include "bridge/java_exceptions.h"
#include "bridge/native_frame.h"
#include "core/tbuffer.h"
#include "core/unique_win32.h"

int32_t font_style_bits(const TEXTMETRICA& metrics)
{
    int32_t style = 0;
    // Normal weight is 400 and bold 700; the limit of 500 makes medium weight count as bold too.
    if (metrics.tmWeight >= 500)
        style |= 1;
    if (metrics.tmItalic)
        style |= 2;
    if (metrics.tmUnderlined)
        style |= 4;
    if (metrics.tmStruckOut)
        style |= 8;
    return style;
}

int stock_font_object(int32_t which)
{
    switch (which) {
    case 1: return SYSTEM_FONT;
    case 2: return DEFAULT_GUI_FONT;
    case 3: return ANSI_FIXED_FONT;
    default: return -1;
    }
}

namespace {

// A memory device context with the font selected; none when either fails.
unique_hdc font_context(HGDIOBJ font)
{
    unique_hdc dc(CreateCompatibleDC(nullptr));
    // The previously selected font is not put back: the context is used for this one font and then
    // dropped, and a stock font needs no deletion.
    if (dc && !SelectObject(dc.get(), font))
        dc.reset();
    return dc;
}

} // namespace

// Every font is reported with the system font's height, as the framework
// sizes its text by it.
extern "C" JNIEXPORT jobject JNICALL Java_nuv_fx_Font_loadSystemFont(JNIEnv* env, jclass cls,
                                                                     jint which)
{
    static_frame frame(env, cls);
    HGDIOBJ system_font = GetStockObject(SYSTEM_FONT);
    if (!system_font)
        return nullptr;
    TEXTMETRICA metrics;
    {
        unique_hdc dc = font_context(system_font);
        if (!dc.get() || !GetTextMetricsA(dc.get(), &metrics))
            return nullptr;
    }
    // Saved now because metrics is filled again below with the values of the requested font.
    int32_t size = metrics.tmHeight;

    int stock = stock_font_object(which);
    // Stock object numbers are not negative, so -1 cannot be confused with a font.
    if (stock < 0)
        return nullptr;
    HGDIOBJ font = GetStockObject(stock);
    if (!font)
        return nullptr;
    twchar_buffer face;
    jint face_length = 0;
    {
        unique_hdc dc = font_context(font);
        if (!dc.get())
            return nullptr;
        // The wide call: a face name outside ASCII reaches Java intact.
        int length = GetTextFaceW(dc.get(), 0, nullptr);
        // Called without a buffer, GetTextFaceW returns the number of characters needed, including
        // the terminator.
        if (length <= 0)
            return nullptr;
        auto* units = static_cast<wchar_t*>(face.ensure(static_cast<uint32_t>(length)));
        if (!units)
            return nullptr;
        int got = GetTextFaceW(dc.get(), length, units);
        if (got <= 0 || got > length)
            return nullptr;
        // Characters of the name, without the terminator the count may include.
        face_length = static_cast<jint>(got);
        // For Arial a count of 6 with the terminator becomes 5, so the Java string does not end in
        // a null character.
        while (face_length > 0 && units[face_length - 1] == 0)
            --face_length;
        if (!GetTextMetricsA(dc.get(), &metrics))
            return nullptr;
    }
    int32_t style = font_style_bits(metrics);

    // The cast works because wchar_t is 16 bits on Windows, like jchar. The length is passed
    // explicitly, so no terminator is needed.
    jstring name = frame.new_string(reinterpret_cast<const jchar*>(face.units()), face_length);
    if (!name) {
        if (exception_pending(frame))
            frame.exception_clear();
        return nullptr;
    }
    jclass font_class = frame.find_class("nuv/fx/Font");
    if (!font_class)
        return nullptr;
    jmethodID init = frame.get_method_id(font_class, "<init>", "(Ljava/lang/String;II)V", nullptr);
    if (!init)
        return nullptr;
    // Allocation does not run a constructor; the object is usable only after the call to init
    // below.
    jobject result = frame.alloc_object(font_class);
    if (!result) {
        if (exception_pending(frame))
            frame.exception_clear();
        return nullptr;
    }
    jvalue args[3];
    // The order follows the constructor signature (Ljava/lang/String;II)V: name, style, size.
    args[0].l = name;
    args[1].i = style;
    args[2].i = size;
    frame.call_void_method(result, init, args, 1);
    // An exception from the constructor is cleared, so Java sees a null font instead, and the
    // half-built object is not returned.
    if (exception_pending(frame)) {
        frame.exception_clear();
        return nullptr;
    }
    return result;
}
