/*
 * Finds a Windows locale for a language and country and reads one of its texts. The Java entry
 * point passes the codes to find_locale, which searches a list of locale identifiers enumerated
 * once per process, and hands the match to locale_request_text. That maps the request code to a
 * system item and appends the item's text as UTF-8. The list is the only shared state; it is
 * reached through locale_list, which fills it before the first use.
 */
#include "desktop/locale_texts.h"

#include "bridge/java_strings.h"
#include "bridge/native_frame.h"
#include "core/tlocale.h"

bool locale_request_item(int32_t code, int32_t value, int first_day, LCTYPE& item)
{
    // A negative code carries a raw system item in its low 31 bits, and value is ignored:
    // 0x8000001F asks for item 0x1F.
    if (code < 0) {
        item = static_cast<LCTYPE>(code) & 0x7FFFFFFFu;
        return true;
    }
    // Counted from the locale's first day, then as Monday = 1.
    if (code == 3 || code == 4) {
        if (value < 1 || value > 7)
            return false;
        // Turns a position in the locale's week into Monday = 1. With first_day 6 (Sunday), value
        // 1 gives (1 + 6 - 1) % 7 + 1 = 7, Sunday, and value 2 gives 1, Monday. Codes 3 and 4 then
        // continue as the plain day name codes 7 and 8.
        value = (value + first_day - 1) % 7 + 1;
        code = code == 3 ? 7 : 8;
    }
    // Month and day names take their value unchecked, as an item offset.
    auto offset = [value](LCTYPE first) { return static_cast<LCTYPE>(first + value - 1); };
    switch (code) {
    case 1: item = offset(LOCALE_SMONTHNAME1); return true;
    case 2: item = offset(LOCALE_SABBREVMONTHNAME1); return true;
    case 5: item = LOCALE_SCURRENCY; return true;
    case 6: item = static_cast<LCTYPE>(40 + value); return true;
    case 7: item = offset(LOCALE_SDAYNAME1); return true;
    case 8: item = offset(LOCALE_SABBREVDAYNAME1); return true;
    case 9: item = LOCALE_IFIRSTDAYOFWEEK; return true;
    case 10: item = LOCALE_SLANGUAGE; return true;
    case 11: item = LOCALE_SENGLANGUAGE; return true;
    case 12: item = LOCALE_SNATIVELANGNAME; return true;
    case 13: item = LOCALE_SABBREVLANGNAME; return true;
    case 16: item = LOCALE_STIMEFORMAT; return true;
    case 17: item = LOCALE_SSHORTDATE; return true;
    case 18: item = LOCALE_SLONGDATE; return true;
    case 20: item = LOCALE_SCOUNTRY; return true;
    case 21: item = LOCALE_SENGCOUNTRY; return true;
    case 22: item = LOCALE_SNATIVECTRYNAME; return true;
    case 23: item = LOCALE_SABBREVCTRYNAME; return true;
    default: return false;
    }
}

// Text "0409" gives 0x409. Null or empty text has no digit, and id is then left as it was.
bool parse_locale_id(const wchar_t* text, LCID& id)
{
    LCID value = 0;
    int digits = 0;
    for (; text && *text; ++text, ++digits) {
        wchar_t c = *text;
        int d;
        if (c >= L'0' && c <= L'9')
            d = c - L'0';
        else if (c >= L'a' && c <= L'f')
            d = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F')
            d = c - L'A' + 10;
        else
            break;
        value = value * 16 + static_cast<LCID>(d);
    }
    if (digits == 0)
        return false;
    id = value;
    return true;
}

namespace {

bool small_letters_item(LCTYPE item)
{
    // The option bits are masked out first, so an item combined with one of these flags is still
    // recognised.
    LCTYPE base = item & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
    return base == LOCALE_SLANGUAGE || base == LOCALE_SABBREVLANGNAME;
}

// Characters the system wrote: the count it returned, less the terminator
// of a text (an item read as a number has none).
template <class Char> uint32_t text_units(const Char* text, int returned, LCTYPE item)
{
    uint32_t n = static_cast<uint32_t>(returned);
    if (item & LOCALE_RETURN_NUMBER)
        return n;
    // The last character is tested, not assumed to be a terminator, so a text returned without one
    // keeps its full length.
    return n > 0 && text[n - 1] == 0 ? n - 1 : n;
}

// Bytes of the first n characters of UTF-8 text.
uint32_t first_characters(const char* text, uint32_t length, uint32_t n)
{
    // Continuation bytes (10xxxxxx) are not counted, so the cut falls between characters. For C3
    // A9 61 62 and n = 2 the loop stops at the third character and returns 3 bytes. Text with
    // fewer characters is returned whole.
    uint32_t at = 0;
    for (uint32_t seen = 0; at < length; ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == n)
            break;
    return at;
}

} // namespace

bool append_locale_item(tutf_buffer& out, LCID locale, LCTYPE item)
{
    // The first call only asks for the size, the second fills the buffer. The narrow calls further
    // down are tried only when this one reports no size; a later failure of the wide path ends the
    // function.
    int needed = GetLocaleInfoW(locale, item, nullptr, 0);
    if (needed > 0) {
        wchar_t fixed[20];
        twchar_buffer buffer(fixed, 20);
        auto* units = static_cast<wchar_t*>(buffer.ensure(static_cast<uint32_t>(needed)));
        if (!units)
            return false;
        int got = GetLocaleInfoW(locale, item, units, needed);
        if (got <= 0)
            return false;
        uint32_t n = text_units(units, got, item);
        // With small letters the abbreviation "DEU" becomes "deu", whose first two letters can
        // match a language code such as "de".
        if (small_letters_item(item))
            for (uint32_t i = 0; i < n; ++i)
                if (units[i] >= L'A' && units[i] <= L'Z')
                    units[i] = static_cast<wchar_t>(units[i] + (L'a' - L'A'));
        return out.append_utf16(units, n);
    }
    needed = GetLocaleInfoA(locale, item, nullptr, 0);
    if (needed <= 0)
        return false;
    char fixed[20];
    tchar_buffer buffer(fixed, 20);
    auto* bytes = static_cast<char*>(buffer.ensure(static_cast<uint32_t>(needed)));
    if (!bytes)
        return false;
    int got = GetLocaleInfoA(locale, item, bytes, needed);
    if (got <= 0)
        return false;
    return out.append_text(text_view(bytes, static_cast<int32_t>(text_units(bytes, got, item))));
}

namespace {

// Filled by the one-time enumeration only, read afterwards.
INIT_ONCE list_once = INIT_ONCE_STATIC_INIT;
tint_buffer locales;

void add_locale(const wchar_t* text)
{
    LCID id;
    if (parse_locale_id(text, id)) {
        // The buffer stores signed 32-bit integers; locale_list hands the same bits out again as
        // LCIDs.
        int32_t value = static_cast<int32_t>(id);
        locales.append(&value, 1);
    }
}

BOOL CALLBACK on_locale_w(LPWSTR text)
{
    add_locale(text);
    // TRUE asks the system for the next locale, so a text that does not parse is skipped without
    // ending the enumeration.
    return TRUE;
}

BOOL CALLBACK on_locale_a(LPSTR text)
{
    wchar_t wide[16];
    int i = 0;
    // Hexadecimal digits are ASCII, so widening byte by byte is enough here. At most 15 are taken,
    // which leaves room for the terminator.
    for (; text && text[i] && i < 15; ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    wide[i] = 0;
    add_locale(wide);
    return TRUE;
}

// An empty enumeration completes nothing: a later caller tries again.
BOOL CALLBACK make_locale_list(INIT_ONCE*, void*, void**)
{
    ConvertDefaultLocale(LOCALE_USER_DEFAULT);
    locales.count = 0;
    // The narrow enumeration runs only where the wide one is not implemented. After another
    // failure the locales already collected are kept.
    if (!EnumSystemLocalesW(on_locale_w, LCID_SUPPORTED) &&
        GetLastError() == ERROR_CALL_NOT_IMPLEMENTED)
        EnumSystemLocalesA(on_locale_a, LCID_SUPPORTED);
    return locales.count > 0;
}

// Whether the locale's item, cut to its first characters as long as the
// code, equals the code (the system locale's comparison, options 0).
bool item_matches(LCID locale, LCTYPE item, uint32_t cut, text_view code)
{
    char fixed[32];
    tutf_buffer text(fixed, sizeof fixed);
    if (!append_locale_item(text, locale, item))
        return false;
    // A cut of 0 compares the whole text; otherwise only that many leading characters take part.
    uint32_t n = cut ? first_characters(text.text(), text.length(), cut) : text.length();
    return system_locale()->compare_narrow(text.text(), static_cast<int32_t>(n), code.text,
                                           static_cast<int32_t>(code.size()), 0) == 0;
}

} // namespace

const LCID* locale_list(uint32_t& count)
{
    count = 0;
    // Threads that arrive during the first enumeration wait here until it ends. The returned array
    // belongs to this file and must not be freed or changed; since it is not written after
    // success, it can be read without a lock.
    if (!InitOnceExecuteOnce(&list_once, make_locale_list, nullptr, nullptr))
        return nullptr;
    count = locales.count;
    return reinterpret_cast<const LCID*>(locales.items());
}

LCID find_locale(text_view language, text_view country)
{
    uint32_t count;
    const LCID* ids = locale_list(count);
    if (language.is_null())
        return 0;
    // The abbreviation's first two letters first, so that every language
    // found that way keeps its locale; the ISO 639 code finds the rest
    // ("ja", "zh", whose abbreviations begin "JP", "CH").
    struct {
        LCTYPE item;
        uint32_t cut;
    } ways[] = {{LOCALE_SABBREVLANGNAME, 2}, {LOCALE_SISO639LANGNAME, 0}};
    // The whole list is searched one way before the next way is tried, so a match by abbreviation
    // wins over an ISO 639 match that stands earlier in the list.
    for (const auto& way : ways)
        for (uint32_t i = 0; i < count; ++i) {
            if (!item_matches(ids[i], way.item, way.cut, language))
                continue;
            // A language match with the wrong country does not end the search: "de" with "AUT"
            // passes over Germany's locale and goes on to Austria's. The country is compared at
            // full length.
            if (country.is_null() || item_matches(ids[i], LOCALE_SABBREVCTRYNAME, 0, country))
                return ids[i];
        }
    return 0;
}

namespace {

// The digit of a one-digit item; -1 when it is none.
int item_digit(LCID locale, LCTYPE item)
{
    char fixed[8];
    tutf_buffer text(fixed, sizeof fixed);
    // Text of another length fails as well, so callers need only check the range of the result.
    if (!append_locale_item(text, locale, item) || text.length() != 1)
        return -1;
    char c = text.text()[0];
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

} // namespace

bool locale_request_text(LCID locale, int32_t code, int32_t value, tutf_buffer& out)
{
    int first_day = 0;
    // Only codes 3 and 4 pay for this extra lookup. The range check comes before the value enters
    // the weekday arithmetic, which relies on 0 to 6.
    if (locale_request_needs_first_day(code)) {
        first_day = item_digit(locale, LOCALE_IFIRSTDAYOFWEEK);
        if (first_day < 0 || first_day > 6)
            return false;
    }
    LCTYPE item;
    if (!locale_request_item(code, value, first_day, item))
        return false;
    if (code == 9) {
        int digit = item_digit(locale, item);
        if (digit < 0 || digit > 8)
            return false;
        // The system counts from 0 for Monday, the answer from 1: digit 6 (Sunday) becomes "7".
        // The limit of 8 above keeps the sum a single character.
        char text[2] = {static_cast<char>('1' + digit), 0};
        return out.append_text(text_view(text, 1));
    }
    if (code != 13)
        return append_locale_item(out, locale, item);
    char fixed[16];
    tutf_buffer text(fixed, sizeof fixed);
    if (!append_locale_item(text, locale, item))
        return false;
    // The abbreviation is cut to the two letters that find_locale compares, so "deu" is returned
    // as "de".
    uint32_t n = first_characters(text.text(), text.length(), 2);
    return out.append_text(text_view(text.text(), static_cast<int32_t>(n)));
}

extern "C" JNIEXPORT jstring JNICALL Java_nuv_sys_Locale_nativeGetString(
    JNIEnv* env, jobject self, jbyteArray, jstring language, jstring country, jint code,
    jint value, jint)
{
    instance_frame frame(env, self);
    java_string_text language_text(frame, language);
    if (language_text.failed || language_text.is_null)
        return nullptr;
    java_string_text country_text(frame, country);
    if (country_text.failed)
        return nullptr;
    // A null country becomes a null view, which find_locale takes as any country; a null language
    // has already ended the call. Null is also returned when no locale matches or the locale has
    // no such text.
    LCID id = find_locale(language_text.view(),
                          country_text.is_null ? text_view() : country_text.view());
    if (!id)
        return nullptr;
    tlocale locale(id);
    tutf_buffer text;
    if (!locale_request_text(locale.id(), code, value, text))
        return nullptr;
    return new_java_string(frame, text_view(text.text(), static_cast<int32_t>(text.length())));
}
