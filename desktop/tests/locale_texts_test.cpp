// Locale texts under Wine: request codes against what GetLocaleInfoW says for
// the same locale, the lookup by language and country, the one locale list.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/locale_texts.h"

namespace {

// The low ten bits of an LCID name the language and the next six its variant: 0x0409 is language
// 0x09, English, with variant 1.
constexpr LCID english_us = 0x0409;
constexpr LCID german = 0x0407;
constexpr LCID japanese = 0x0411;

std::string utf8(const std::wstring& w)
{
    // WideCharToMultiByte fails on a length of zero, so an empty text is answered before the call.
    if (w.empty())
        return std::string();
    // The first call only measures. With an explicit length no terminator is counted, so n is
    // exactly the bytes the second call writes.
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

// What GetLocaleInfoW gives for the item, without its terminator.
std::wstring system_item(LCID locale, LCTYPE item)
{
    wchar_t text[256] = {};
    // The count includes the terminator, so "USA" comes back as 4 and three units are kept. A
    // failure returns 0 and becomes an empty string, which a caller cannot tell from an empty
    // item.
    int n = GetLocaleInfoW(locale, item, text, 256);
    return n > 0 ? std::wstring(text, static_cast<size_t>(n - 1)) : std::wstring();
}

std::string request(LCID locale, int code, int value, bool* found = nullptr)
{
    tutf_buffer out;
    bool ok = locale_request_text(locale, code, value, out);
    if (found)
        *found = ok;
    return ok ? std::string(out.text(), out.length()) : std::string("<none>");
}

// The system gives this item as one digit, 0 for Monday up to 6 for Sunday. Anything but a single
// character yields -1, which no expected day equals.
int first_day(LCID locale)
{
    std::wstring d = system_item(locale, LOCALE_IFIRSTDAYOFWEEK);
    return d.size() == 1 ? d[0] - L'0' : -1;
}

// Only A to Z are shifted, by 32, so accented and other letters stay as the system gave them. The
// text is taken by value and the caller's copy is untouched.
std::wstring small_ascii(std::wstring text)
{
    for (auto& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c + 32);
    return text;
}

} // namespace

// The items of the request table, asked of the locale and compared with the
// system's own answer.
TEST(LocaleRequest, EachCodeGivesTheSystemsItem)
{
    struct row {
        int code;
        int value;
        LCTYPE item;
    };
    // Code 6 shares its values between two kinds of text: 0 and 1 are the morning and afternoon
    // marks, and day names start at 2, so 8 is the seventh day. Code 7 counts the same names from
    // 1. The last two rows step onto neighbouring items: the one before the first month name is
    // the seventh short day name, the one after the seventh day name is the first short one.
    const row rows[] = {
        {1, 1, LOCALE_SMONTHNAME1},        {1, 12, LOCALE_SMONTHNAME12},
        {2, 1, LOCALE_SABBREVMONTHNAME1},  {2, 12, LOCALE_SABBREVMONTHNAME12},
        {5, 0, LOCALE_SCURRENCY},
        {6, 0, LOCALE_S1159},              {6, 1, LOCALE_S2359},
        {6, 2, LOCALE_SDAYNAME1},          {6, 8, LOCALE_SDAYNAME7},
        {7, 1, LOCALE_SDAYNAME1},          {7, 7, LOCALE_SDAYNAME7},
        {8, 1, LOCALE_SABBREVDAYNAME1},    {8, 7, LOCALE_SABBREVDAYNAME7},
        {11, 0, LOCALE_SENGLANGUAGE},      {12, 0, LOCALE_SNATIVELANGNAME},
        {16, 0, LOCALE_STIMEFORMAT},       {17, 0, LOCALE_SSHORTDATE},
        {18, 0, LOCALE_SLONGDATE},         {20, 0, LOCALE_SCOUNTRY},
        {21, 0, LOCALE_SENGCOUNTRY},       {22, 0, LOCALE_SNATIVECTRYNAME},
        {23, 0, LOCALE_SABBREVCTRYNAME},
        // Any item by number, the top bit of the code cleared.
        {static_cast<int>(0x80000000u | LOCALE_SMONTHNAME3), 0, LOCALE_SMONTHNAME3},
        {static_cast<int>(0x80000000u | LOCALE_SISO3166CTRYNAME), 0, LOCALE_SISO3166CTRYNAME},
        // No bound on month and day values: the item number as computed.
        {1, 0, LOCALE_SMONTHNAME1 - 1},    {7, 8, LOCALE_SDAYNAME7 + 1},
    };
    for (LCID locale : {english_us, german, japanese})
        for (const row& r : rows) {
            SCOPED_TRACE("locale " + std::to_string(locale) + " code " + std::to_string(r.code) +
                         " value " + std::to_string(r.value));
            std::wstring expected = system_item(locale, r.item);
            // An empty expectation would mean the system lacks the item and the row proves
            // nothing, so the whole test stops there.
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(utf8(expected), request(locale, r.code, r.value));
        }
}

TEST(LocaleRequest, LanguageNamesInSmallLettersAndTheCodeCutToTwo)
{
    for (LCID locale : {english_us, german, japanese}) {
        SCOPED_TRACE(locale);
        EXPECT_EQ(utf8(small_ascii(system_item(locale, LOCALE_SLANGUAGE))), request(locale, 10, 0));
        std::wstring abbreviation = small_ascii(system_item(locale, LOCALE_SABBREVLANGNAME));
        // More than two letters are needed for the cut to show: "enu" becomes "en" under code 13
        // but stays "enu" when asked by number.
        ASSERT_GT(abbreviation.size(), 2u);
        EXPECT_EQ(utf8(abbreviation.substr(0, 2)), request(locale, 13, 0));
        // Asked by number, the abbreviation is whole (made small all the same).
        EXPECT_EQ(utf8(abbreviation),
                  request(locale, static_cast<int>(0x80000000u | LOCALE_SABBREVLANGNAME), 0));
    }
    // The loop takes its expected texts from the system; this literal ties one of them down
    // independently.
    EXPECT_EQ("en", request(english_us, 13, 0));
}

// Codes 3 and 4 count from the locale's first day of the week: Sunday for
// English (United States), Monday for German.
TEST(LocaleRequest, WeekDaysCountFromTheFirstDayOfTheWeek)
{
    // The literals below hold only while the system reports these week starts, so they are checked
    // first.
    ASSERT_EQ(6, first_day(english_us));
    ASSERT_EQ(0, first_day(german));
    // Code 9 counts days from 1 where the system counts from 0: Sunday, 6, becomes "7" and Monday,
    // 0, becomes "1".
    EXPECT_EQ("7", request(english_us, 9, 0));
    EXPECT_EQ("1", request(german, 9, 0));
    const LCTYPE names[] = {LOCALE_SDAYNAME1, LOCALE_SDAYNAME2, LOCALE_SDAYNAME3, LOCALE_SDAYNAME4,
                            LOCALE_SDAYNAME5, LOCALE_SDAYNAME6, LOCALE_SDAYNAME7};
    const LCTYPE short_names[] = {LOCALE_SABBREVDAYNAME1, LOCALE_SABBREVDAYNAME2,
                                  LOCALE_SABBREVDAYNAME3, LOCALE_SABBREVDAYNAME4,
                                  LOCALE_SABBREVDAYNAME5, LOCALE_SABBREVDAYNAME6,
                                  LOCALE_SABBREVDAYNAME7};
    for (LCID locale : {english_us, german}) {
        int d = first_day(locale);
        for (int v = 1; v <= 7; ++v) {
            SCOPED_TRACE("locale " + std::to_string(locale) + " day " + std::to_string(v));
            // Index 0 of both name tables is Monday, so the locale's first day is added and
            // wrapped. With d = 6, day 1 gives 6, Sunday, and day 2 gives 7 % 7 = 0, Monday; with
            // d = 0 the index is just v - 1.
            int monday_based = (v - 1 + d) % 7;
            EXPECT_EQ(utf8(system_item(locale, names[monday_based])), request(locale, 3, v));
            EXPECT_EQ(utf8(system_item(locale, short_names[monday_based])), request(locale, 4, v));
        }
    }
    // Day 1 is spelled out for both locales without the formula, so a mistake in the formula
    // cannot hide in both places.
    EXPECT_EQ(utf8(system_item(english_us, LOCALE_SDAYNAME7)), request(english_us, 3, 1));
    EXPECT_EQ(utf8(system_item(german, LOCALE_SDAYNAME1)), request(german, 3, 1));
}

TEST(LocaleRequest, CodesWithoutTextGiveNone)
{
    struct row {
        int code;
        int value;
    };
    // Codes 3 and 4 accept only 1 to 7, unlike codes 1 and 7, because their value is wrapped
    // around the week and not simply added to an item number. In the last row the sum,
    // LOCALE_SMONTHNAME1 - 1001, falls below zero and names no item.
    const row rows[] = {{0, 0},  {14, 0}, {15, 0}, {19, 0}, {24, 0}, {1000, 1},
                        {3, 0},  {3, 8},  {4, 0},  {4, 8},  {3, -1},
                        // Item numbers the system does not have.
                        {static_cast<int>(0x80000000u), 0}, {static_cast<int>(0x8000FFFFu), 0},
                        {1, -1000}};
    for (const row& r : rows) {
        SCOPED_TRACE("code " + std::to_string(r.code) + " value " + std::to_string(r.value));
        // Starting from true means only a refusal reported by request can satisfy the check.
        bool found = true;
        request(english_us, r.code, r.value, &found);
        EXPECT_FALSE(found);
    }
}

// An item read as a number has no terminator: its two units are the text.
TEST(LocaleRequest, TextIsTakenByTheLengthTheSystemReports)
{
    LCTYPE item = LOCALE_RETURN_NUMBER | LOCALE_IFIRSTDAYOFWEEK;
    DWORD number = 0;
    // The size is in wchar_t units, so the DWORD counts as 2, and the system returns 2 with no
    // terminator added. Code that always dropped the last unit would lose half of the number.
    ASSERT_EQ(2, GetLocaleInfoW(german, item, reinterpret_cast<wchar_t*>(&number), 2));
    tutf_buffer out;
    ASSERT_TRUE(append_locale_item(out, german, item));
    // Monday is 0: both units are U+0000, each two bytes in modified UTF-8.
    EXPECT_EQ(0u, number);
    EXPECT_EQ(std::string("\xC0\x80\xC0\x80", 4), std::string(out.text(), out.length()));

    tutf_buffer us;
    ASSERT_TRUE(append_locale_item(us, english_us, item));
    // Sunday is 6: the low unit U+0006 takes one byte and the zero high unit two, three bytes in
    // all.
    EXPECT_EQ(std::string("\x06\xC0\x80", 3), std::string(us.text(), us.length()));
}

TEST(LocaleList, IdentifiersReadAsHexadecimal)
{
    struct row {
        const wchar_t* text;
        bool ok;
        LCID id;
    };
    // Reading stops at the first character that is not a hexadecimal digit, so "409x" still gives
    // 0x409, but at least one digit must come first. Both letter cases are accepted, and null is
    // refused like an empty text.
    const row rows[] = {{L"00000409", true, 0x409}, {L"0000040C", true, 0x40C},
                        {L"0000040c", true, 0x40C}, {L"00010407", true, 0x10407},
                        {L"409x", true, 0x409},     {L"", false, 0},
                        {L"x409", false, 0},        {nullptr, false, 0}};
    for (const row& r : rows) {
        // The preset value is not checked after a refusal, so the test leaves open what a failed
        // parse does to id.
        LCID id = 0xDEAD;
        EXPECT_EQ(r.ok, parse_locale_id(r.text, id)) << (r.text ? r.text : L"(null)");
        if (r.ok) {
            EXPECT_EQ(r.id, id);
        }
    }
}

// Many first callers at once make one list, each locale once, the same as
// one enumeration of the system's.
TEST(LocaleList, FirstCallersAtOnceMakeOneList)
{
    // A manual-reset event stays signalled, so one SetEvent lets every waiting thread go; an
    // auto-reset event would release a single one.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(go);
    constexpr int callers = 8;
    // Each thread writes only its own slot, and the slots are read after the joins, so the arrays
    // need no lock.
    const LCID* lists[callers] = {};
    uint32_t counts[callers] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&, i] {
            WaitForSingleObject(go, 10000);
            lists[i] = locale_list(counts[i]);
        });
    // A thread that reaches its wait late passes straight through. The handle may be closed only
    // after the joins, since the threads wait on it.
    SetEvent(go);
    for (auto& t : threads)
        t.join();
    CloseHandle(go);

    // The callback must convert to a plain function pointer, so its lambda captures nothing and
    // can reach only static storage. Clearing the set lets the test run again in the same process.
    static std::set<LCID>* enumerated = new std::set<LCID>;
    enumerated->clear();
    ASSERT_TRUE(EnumSystemLocalesW(
        [](LPWSTR text) -> BOOL {
            enumerated->insert(static_cast<LCID>(wcstoul(text, nullptr, 16)));
            return TRUE;
        },
        LCID_SUPPORTED));
    ASSERT_GT(enumerated->size(), 10u);
    for (int i = 0; i < callers; ++i) {
        // The pointers are compared, not the contents: all callers must get the very same array.
        EXPECT_EQ(lists[0], lists[i]);
        EXPECT_EQ(enumerated->size(), counts[i]);
    }
    // A repeated locale would shrink this set below the count, so equal counts above and equal
    // sets here together show that each is listed once.
    std::set<LCID> listed(lists[0], lists[0] + counts[0]);
    EXPECT_EQ(*enumerated, listed);
}

TEST(LocaleLookup, LanguageAndCountry)
{
    uint32_t count;
    const LCID* ids = locale_list(count);
    ASSERT_GT(count, 0u);
    // The first locale in list order whose abbreviation begins with the code.
    auto first_with = [&](const std::wstring& code) -> LCID {
        for (uint32_t i = 0; i < count; ++i)
            if (small_ascii(system_item(ids[i], LOCALE_SABBREVLANGNAME)).compare(0, 2, code) == 0)
                return ids[i];
        // Zero stands for no match, the same answer find_locale gives.
        return 0;
    };
    // The second choice, by ISO 639 code, for languages whose abbreviation begins otherwise.
    auto first_iso = [&](const std::wstring& code) -> LCID {
        for (uint32_t i = 0; i < count; ++i)
            if (system_item(ids[i], LOCALE_SISO639LANGNAME) == code)
                return ids[i];
        return 0;
    };
    // The table relies on both facts: English is found by abbreviation, while Japanese,
    // abbreviated JPN, can be found as "ja" only through its ISO code.
    ASSERT_NE(0u, first_with(L"en"));
    ASSERT_EQ(0u, first_with(L"ja"));

    struct row {
        const char* language;
        const char* country;
        LCID expected;
    };
    // Expected answers without a country are computed, since they depend on the order of the
    // system's list. Abbreviations are searched first and ISO codes only when none matches, which
    // is why "zh" has two candidates. A null country asks for the language alone, but an empty one
    // is a country that matches nothing.
    const row rows[] = {
        {"en", nullptr, first_with(L"en")},
        {"en", "USA", english_us},
        {"en", "GBR", 0x0809},
        // The country is the three-letter code.
        {"en", "US", 0},
        {"de", nullptr, first_with(L"de")},
        {"de", "DEU", german},
        {"de", "DE", 0},
        // Language codes in small letters only.
        {"DE", nullptr, 0},
        // ISO 639 codes that no abbreviation begins with.
        {"ja", nullptr, japanese},
        {"ja", "JPN", japanese},
        {"zh", nullptr, first_with(L"zh") ? first_with(L"zh") : first_iso(L"zh")},
        {"zh", "CHN", 0x0804},
        // What the abbreviation found before is kept.
        {"jp", nullptr, first_with(L"jp")},
        {"xx", nullptr, 0},
        {"", nullptr, 0},
        {"en", "", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.language) + "/" + (r.country ? r.country : "(null)"));
        EXPECT_EQ(r.expected, find_locale(text_view(r.language),
                                          r.country ? text_view(r.country) : text_view()));
    }
    // A null language finds nothing, just as an empty one does.
    EXPECT_EQ(0u, find_locale(text_view(), text_view()));
}
