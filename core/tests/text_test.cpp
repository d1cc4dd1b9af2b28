// Buffers, their growth and fixed storage, the modified UTF-8 conversions
// and the forms of tconstant_string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os_thread.h"
#include "core/tbuffer.h"
#include "core/tconstant_string.h"
#include "core/twin32.h"
#include "core/utf.h"

namespace {

// Measures first, then writes into a string of just that size. The two functions must agree on the
// count, or the encoder would write past the end.
std::string encode(const std::wstring& w)
{
    std::string out(modified_utf8_length(w.data(), static_cast<uint32_t>(w.size())), '\0');
    encode_modified_utf8(w.data(), static_cast<uint32_t>(w.size()), &out[0]);
    return out;
}

// The counterpart of encode: utf16_length_of sets the size that decode_modified_utf8 then fills,
// for malformed bytes too.
std::wstring decode(const std::string& s)
{
    std::wstring out(utf16_length_of(s.data(), static_cast<uint32_t>(s.size())), L'\0');
    decode_modified_utf8(s.data(), static_cast<uint32_t>(s.size()), &out[0]);
    return out;
}

} // namespace

// Appends single bytes and notes each new capacity. While the capacity is below 100 a step is as
// large as the count needed, so it goes from n to 2n + 1; from 127 on the step is 100.
TEST(BufferGrowth, CapacitiesOneElementAtATime)
{
    tbyte_buffer b;
    std::vector<uint32_t> seen;
    for (int i = 0; i < 330; ++i) {
        char c = static_cast<char>(i);
        ASSERT_TRUE(b.append(&c, 1));
        if (seen.empty() || seen.back() != b.capacity)
            seen.push_back(b.capacity);
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 7, 15, 31, 63, 127, 227, 327, 427}), seen);
    // The stored values wrap at 256, so the index is cut to a byte in the same way. This shows
    // that each move to a larger block kept the content.
    for (int i = 0; i < 330; ++i)
        ASSERT_EQ(static_cast<unsigned char>(i), b.bytes()[i]);
}

// The step is the smaller of growth and required, but at least the gap between capacity and
// required. From 227 to 1000 the gap of 773 wins over 100, and from 10 to 11 with growth 4 the
// step is 4. It is 0 when the need already fits.
TEST(BufferGrowth, StepRule)
{
    struct {
        uint32_t capacity;
        int32_t growth;
        uint32_t required;
        uint32_t step;
    } cases[] = {
        {0, 100, 1, 1},     {1, 100, 2, 2},    {63, 100, 64, 64},  {127, 100, 128, 100},
        {0, 100, 500, 500}, {10, 100, 10, 0},  {10, 4, 11, 4},     {227, 100, 1000, 773},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.step, buffer_growth_step(c.capacity, c.growth, c.required))
            << c.capacity << " " << c.growth << " " << c.required;
}

TEST(BufferGrowth, LargeAppendTakesTheWholeGap)
{
    tint_buffer b;
    std::vector<int32_t> v(1000, 7);
    ASSERT_TRUE(b.append(v.data(), 1000));
    EXPECT_EQ(1000u, b.capacity);
    EXPECT_EQ(1000u, b.count);
    ASSERT_TRUE(b.append(v.data(), 1));
    // One more element needs 1001, so the step falls back to the growth of 100.
    EXPECT_EQ(1100u, b.capacity);
}

// The lent array has room for 40 characters and the terminator. It is filled to the last byte
// first, then one more character moves the text to the heap.
TEST(FixedStorage, UsedUntilOutgrownAndNeverFreed)
{
    char storage[41];
    std::memset(storage, 'x', sizeof storage);
    {
        tutf_buffer b(storage, 41);
        EXPECT_EQ(static_cast<void*>(storage), b.data);
        // An empty text buffer already counts its terminator, so the lent array is in use from the
        // start.
        EXPECT_EQ(1u, b.count);
        std::string forty(40, 'a');
        ASSERT_TRUE(b.append_text(forty.c_str()));
        EXPECT_EQ(static_cast<void*>(storage), b.data);
        EXPECT_EQ(41u, b.count);
        ASSERT_TRUE(b.append_text("b"));
        EXPECT_NE(static_cast<void*>(storage), b.data);
        EXPECT_EQ(forty + "b", b.text());
        EXPECT_EQ(83u, b.capacity); // 41 + the smaller of 100 and 42
    }
    // The buffer freed only its own block; the lent array is intact.
    EXPECT_EQ('a', storage[0]);
}

// Checks both sides of the lent size. A need of 1 gives capacity 16, since the whole array is
// there to use, while 17 gives a heap block of 17.
TEST(FixedStorage, EmptyBufferTakesAllOfIt)
{
    // Storage lent but not yet in use (capacity 0): a need up to its size
    // takes all of it, one more goes to the heap.
    struct {
        uint32_t required;
        bool lent_storage;
        uint32_t capacity;
    } cases[] = {
        {1, true, 16},
        {16, true, 16},  // exactly the lent size
        {17, false, 17},
    };
    for (auto& c : cases) {
        // Declared before the buffer, so the array outlives the buffer that points into it.
        wchar_t storage[16];
        twchar_buffer b;
        b.use_fixed_storage(storage, 16);
        // Puts the buffer into the state of having storage lent but not taken up, so that ensure
        // has to choose between that and the heap.
        b.capacity = 0;
        b.data = nullptr;
        ASSERT_TRUE(b.ensure(c.required)) << c.required;
        EXPECT_EQ(c.lent_storage, b.data == static_cast<void*>(storage)) << c.required;
        EXPECT_EQ(c.capacity, b.capacity) << c.required;
    }
}

// insert_space moves the tail up and counts the new elements at once. reserve_at_end makes room
// past the end but leaves count alone, so the caller has to add what it really wrote.
TEST(Buffers, InsertSpaceAndReserve)
{
    tbyte_buffer b;
    ASSERT_TRUE(b.append("abef", 4));
    // Opens two places before "ef" and returns the address of the first. They must be filled
    // before the content is read.
    char* at = static_cast<char*>(b.insert_space(2, 2));
    ASSERT_NE(nullptr, at);
    at[0] = 'c';
    at[1] = 'd';
    EXPECT_EQ("abcdef", std::string(reinterpret_cast<char*>(b.bytes()), b.count));
    // A space of 0 changes nothing and still returns the address of that position.
    EXPECT_EQ(b.bytes() + 1, b.insert_space(1, 0));
    EXPECT_EQ(6u, b.count);
    char* end = static_cast<char*>(b.reserve_at_end(50));
    ASSERT_NE(nullptr, end);
    EXPECT_EQ(reinterpret_cast<char*>(b.bytes()) + 6, end);
    EXPECT_EQ(6u, b.count);
    EXPECT_EQ(50, b.reserved_count);
    // The 6 bytes in use plus the 50 reserved. The block may have moved, so addresses taken before
    // the call must not be used after it.
    EXPECT_GE(b.capacity, 56u);
}

// count includes the terminator in a text buffer: 1 when empty and 4 for "abc". The length of the
// text is count - 1.
TEST(TextBuffers, EmptyHoldsTheTerminator)
{
    tutf_buffer u;
    EXPECT_EQ(1u, u.count);
    ASSERT_TRUE(u.append_text("abc"));
    EXPECT_EQ(4u, u.count);
    EXPECT_STREQ("abc", u.text());
    u.reset_text();
    EXPECT_EQ(1u, u.count);
    EXPECT_STREQ("", u.text());

    tutf_buffer n;
    n.append_number(-42);
    // The format holds for numbers appended from here on; the -42 is already text and stays as it
    // is.
    n.number_format = "%05i";
    n.append_text(text_view("|"));
    n.append_number(7);
    EXPECT_STREQ("-42|00007", n.text());
}

// Six bytes of UTF-8 become three units, and with the z and the terminator the count is 5. The
// count is in units, not in bytes.
TEST(TextBuffers, WideBufferDecodesUtf8)
{
    twchar_buffer w;
    ASSERT_TRUE(w.append_utf8(text_view("a\xC3\xA9\xE2\x82\xAC", -1)));
    ASSERT_TRUE(w.append_units(L"z", 1));
    EXPECT_EQ(std::wstring(L"a\u00E9\u20ACz"), w.text());
    EXPECT_EQ(5u, w.count);
}

TEST(TextView, NegativeLengthGoesToTheNul)
{
    EXPECT_EQ(3u, text_view("abc", -1).size());
    EXPECT_EQ(2u, text_view("abc", 2).size());
    // A null pointer gives size 0 whatever length comes with it, so size can be used without a
    // null check before it.
    EXPECT_EQ(0u, text_view(nullptr, 5).size());
    EXPECT_TRUE(text_view(nullptr).is_null());
}

// Covers both sides of each change in length: one byte up to 0x7F, two up to 0x7FF, three above.
// 0x80 splits into 2 and 0, which gives C2 80. U+0000 takes the two-byte form, so the encoded text
// holds no 0 byte.
TEST(ModifiedUtf8, EncodingTable)
{
    struct {
        std::wstring units;
        std::string bytes;
    } cases[] = {
        {L"A", "A"},
        {std::wstring(1, L'\0'), "\xC0\x80"},
        {L"\x7F", "\x7F"},
        {L"\x80", "\xC2\x80"},
        {L"\x7FF", "\xDF\xBF"},
        {L"\x800", "\xE0\xA0\x80"},
        {L"\xFFFF", "\xEF\xBF\xBF"},
        // U+1F600 as a surrogate pair: two three-byte sequences.
        {L"\xD83D\xDE00", "\xED\xA0\xBD\xED\xB8\x80"},
        {L"a\xE9\x20AC", "a\xC3\xA9\xE2\x82\xAC"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.bytes, encode(c.units));
        EXPECT_EQ(c.units, decode(c.bytes));
    }
}

// Each unit is coded by itself, so surrogates without a partner come back unchanged too.
TEST(ModifiedUtf8, EveryUnitRoundTrips)
{
    std::wstring all;
    // The counter must be wider than a 16-bit wchar_t, which would wrap to 0 after 0xFFFF and keep
    // the loop going for good.
    for (unsigned u = 0; u <= 0xFFFF; ++u)
        all.push_back(static_cast<wchar_t>(u));
    std::string bytes = encode(all);
    EXPECT_EQ(std::string::npos, bytes.find('\0')); // U+0000 never becomes a NUL byte
    EXPECT_EQ(all, decode(bytes));
}

TEST(ModifiedUtf8, AsciiRunsOfEveryLengthAroundOtherSequences)
{
    // ASCII at the start of a text goes a word at a time: a two- or
    // three-byte sequence or a stray byte after every length of ASCII up to
    // 20 bytes, and a lead cut off by the end, decode as byte by byte.
    struct {
        std::string bytes;
        std::wstring units;
        bool last_only;
    } others[] = {{"\xC3\xA9", L"\x00E9", false},
                  {"\xE2\x82\xAC", L"\x20AC", false},
                  {"\x80", {utf8_replacement_unit}, false},
                  {"\xE2\x82", {utf8_replacement_unit, utf8_replacement_unit}, true}};
    for (const auto& other : others)
        for (int before = 0; before <= 20; ++before)
            for (int after : {0, 1, 7, 8, 9, 17}) {
                // Text after the cut-off lead would make it a lead followed by a wrong byte, which
                // is another case than the end of the input.
                if (other.last_only && after)
                    continue;
                std::string bytes = std::string(before, 'a') + other.bytes + std::string(after, 'b');
                std::wstring expected = std::wstring(before, L'a') + other.units + std::wstring(after, L'b');
                // An ASSERT, because decode takes the size of its output from this same count; a
                // wrong one must stop the test before anything is written.
                ASSERT_EQ(expected.size(), utf16_length_of(bytes.data(), static_cast<uint32_t>(bytes.size())))
                    << before << " " << after;
                EXPECT_EQ(expected, decode(bytes)) << before << " " << after;
            }
}

// A byte that starts no complete sequence becomes one replacement unit, and decoding goes on with
// the next byte. The four-byte form does not exist in this encoding, so F0 9F 98 80 gives four
// units, not a surrogate pair.
TEST(ModifiedUtf8, BytesThatStartNoSequence)
{
    const wchar_t r = utf8_replacement_unit;
    struct {
        std::string bytes;
        std::wstring units;
    } cases[] = {
        {"\x80", {r}},
        {"a\xBF" "b", {L'a', r, L'b'}},
        {"\xF0\x9F\x98\x80", {r, r, r, r}},
        {"a\xC3", {L'a', r}},        // cut off by the end
        {"\xE2\x82", {r, r}},        // cut off by the end
        {"\xE2\x82\xAC", L"\x20AC"}, // complete
    };
    for (auto& c : cases)
        EXPECT_EQ(c.units, decode(c.bytes)) << c.bytes;
    // The decoder stops at the byte count, even inside a sequence.
    const char text[] = "\xE2\x82\xAC";
    EXPECT_EQ(1u, utf16_length_of(text, 1));
    // The second element is a marker: if it is still 0x1234, one byte of input wrote just one
    // unit.
    wchar_t out[2] = {0, 0x1234};
    decode_modified_utf8(text, 1, out);
    EXPECT_EQ(r, out[0]);
    EXPECT_EQ(0x1234, out[1]);
}

// The third argument is a byte count to go on from. 0xFFFFFFFE plus the 3 bytes of one U+20AC
// gives 0x100000001, where a 32-bit sum would give 1.
TEST(ModifiedUtf8, LengthOfHugeTextDoesNotWrap)
{
    // The count continues from the bytes before: sums near and past 2^32
    // without gigabytes of text. 1.43 G units of U+20AC take 4.3 GB.
    const wchar_t euro[] = {0x20AC, 0x20AC};
    const wchar_t nul[] = {0};
    struct {
        uint64_t before;
        const wchar_t* units;
        uint32_t n;
        uint64_t bytes;
    } cases[] = {
        {0, euro, 2, 6},
        {0xFFFFFFFEull, euro, 1, 0x100000001ull},
        {0xFFFFFFFFull, L"a", 1, 0x100000000ull},
        {0x7FFFFFFFull, nul, 1, 0x80000001ull},
        {3ull * 1430000000ull, euro, 2, 3ull * 1430000002ull},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.bytes, modified_utf8_length(c.units, c.n, c.before)) << c.before;
}

// 2^31 + 8 units of U+0000 take 2^32 + 16 bytes, which a 32-bit count sees as
// 16. The units are zero pages that are never written, so they cost address
// space only; the buffer must refuse them and stay as it was.
TEST(ModifiedUtf8, BufferRefusesTextPastTheCounts)
{
    // The units themselves take 2^32 + 16 bytes of address space, at two bytes a unit.
    const uint32_t n = 0x80000008u;
    void* zeros = VirtualAlloc(nullptr, static_cast<SIZE_T>(n) * sizeof(wchar_t), MEM_RESERVE | MEM_COMMIT,
                               PAGE_READONLY);
    // Address space can be short on the machine that runs the test, which says nothing about the
    // buffer, so the case is skipped and not failed.
    if (!zeros)
        GTEST_SKIP() << "no room for 4 GB of address space";
    tutf_buffer b;
    ASSERT_TRUE(b.append_text("ab"));
    EXPECT_FALSE(b.append_utf16(static_cast<const wchar_t*>(zeros), n));
    // The refusal must come before anything is changed: the text, and the count of 3 with its
    // terminator, are as before.
    EXPECT_STREQ("ab", b.text());
    EXPECT_EQ(3u, b.count);
    // MEM_RELEASE requires a size of 0 and gives back the whole region.
    VirtualFree(zeros, 0, MEM_RELEASE);
}

// A complete sequence counts as one character. A lone three-byte lead counts as 0, although the
// decoder makes one unit of it, so this count must not be used to size a wide buffer.
TEST(ModifiedUtf8, CharacterCount)
{
    EXPECT_EQ(3, utf8_character_count("abc", 3));
    EXPECT_EQ(1, utf8_character_count("\xC3\xA9", 2));
    EXPECT_EQ(1, utf8_character_count("\xE2\x82\xAC", 3));
    EXPECT_EQ(0, utf8_character_count("\xE2", 1)); // never below 0
}

// Finds U+0000 in both spellings, a plain 0 byte and the pair C0 80. The 80 must follow the C0
// directly: C0 81 80 does not count, nor does a C0 at the end.
TEST(ModifiedUtf8, HoldsNul)
{
    const struct {
        const char* bytes;
        uint32_t n;
        bool holds;
    } cases[] = {
        {"abc", 3, false},          {"a\xc0\x80" "b", 4, true}, {"\xc0\x80", 2, true},
        {"ab\0c", 4, true},         {"ab\xc0", 3, false},       {"\xc0\x81\x80", 3, false},
        {"\xc3\xa9\xc0\x80", 4, true}, {"", 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.holds, holds_nul(c.bytes, c.n)) << testing::PrintToString(std::string(c.bytes, c.n));
    EXPECT_FALSE(holds_nul(text_view()));
    EXPECT_TRUE(holds_nul(text_view("x\xc0\x80")));
    // The pair lies past the view's two bytes, so it must not be found; the search keeps to the
    // length and does not run to the terminator.
    EXPECT_FALSE(holds_nul(text_view("ab\xc0\x80", 2)));
}

// ASCII has the same bytes in UTF-8 and Latin-1, so one block serves both and the two text calls
// return the same address. The wide form is made at the first demand and then kept.
TEST(ConstantString, AsciiSharesOneBlock)
{
    tconstant_string* s = new tconstant_string(text_view("plain"));
    EXPECT_TRUE(s->shares_8bit_block());
    EXPECT_EQ(5, s->character_count());
    EXPECT_EQ(5, s->utf8_length());
    EXPECT_FALSE(s->has_utf16());
    const wchar_t* w = s->utf16_text();
    EXPECT_STREQ(L"plain", w);
    EXPECT_EQ(w, s->utf16_text()); // made once
    EXPECT_EQ(s->utf8_text(), s->latin1_text());
    release(s);
}

TEST(ConstantString, Latin1TextCounts)
{
    tconstant_string* s = tconstant_string::from_8bit("\xE9");
    EXPECT_EQ(1, s->character_count());
    EXPECT_EQ(2, s->utf8_length());
    EXPECT_FALSE(s->shares_8bit_block());
    // The length of 2 above was found without making the UTF-8 form. This check has to come before
    // utf8_text, which makes it.
    EXPECT_FALSE(s->has_utf8());
    EXPECT_STREQ("\xC3\xA9", s->utf8_text());
    EXPECT_STREQ(L"\xE9", s->utf16_text());
    EXPECT_STREQ("\xE9", s->latin1_text());
    release(s);

    // A null pointer gives an empty string object, not null, and it has to be released like any
    // other.
    tconstant_string* empty = tconstant_string::from_8bit(nullptr);
    EXPECT_EQ(0, empty->character_count());
    EXPECT_STREQ("", empty->utf8_text());
    release(empty);
}

TEST(ConstantString, Utf8TextCounts)
{
    tconstant_string* s = new tconstant_string(text_view("a\xC3\xA9\xE2\x82\xAC"));
    EXPECT_EQ(3, s->character_count());
    EXPECT_EQ(6, s->utf8_length());
    EXPECT_FALSE(s->shares_8bit_block());
    EXPECT_STREQ(L"a\xE9\x20AC", s->utf16_text());
    // U+20AC has no place in Latin-1 and becomes '?', while U+00E9 keeps its single byte.
    EXPECT_STREQ("a\xE9?", s->latin1_text());
    release(s);
}

TEST(ConstantString, EmbeddedNulAndSurrogates)
{
    // Ten bytes, 1 + 2 + 1 + 3 + 3, decode to five units. Each half of the surrogate pair is a
    // unit of its own.
    tconstant_string* s = new tconstant_string(text_view("a\xC0\x80" "b\xED\xA0\xBD\xED\xB8\x80", 10));
    EXPECT_EQ(5, s->utf16_length());
    // Both sides are built with a length, since the 0 inside would end a plain wide string after
    // the first letter.
    EXPECT_EQ(std::wstring(L"a\0b\xD83D\xDE00", 5), std::wstring(s->utf16_text(), 5));
    release(s);

    const wchar_t units[] = {L'x', 0, 0xD83D, 0xDE00};
    tconstant_string* w = new tconstant_string(units, 4);
    EXPECT_FALSE(w->has_utf8());
    EXPECT_EQ(4, w->character_count());
    // 1 for the x, 2 for U+0000 and 3 for each surrogate.
    EXPECT_EQ(9, w->utf8_length());
    EXPECT_EQ(std::string("x\xC0\x80\xED\xA0\xBD\xED\xB8\x80"), std::string(w->utf8_text(), 9));
    release(w);

    // A 0 byte in a shared 8-bit block (a "%00" escape of a property list
    // makes one) is widened like every other byte, not taken as the end.
    tconstant_string* z = new tconstant_string(text_view("a\0b", 3));
    ASSERT_TRUE(z->shares_8bit_block());
    EXPECT_EQ(3, z->character_count());
    EXPECT_EQ(std::wstring(L"a\0b", 3), std::wstring(z->utf16_text(), z->utf16_length()));
    release(z);
}

// The wide form must be sized by what the decoder writes, not by character_count, which would
// leave no room for the replacement unit before the terminator.
TEST(ConstantString, InvalidUtf8NeverOverrunsItsWideForm)
{
    // Counted as 0 characters, yet it decodes to one unit.
    tconstant_string* s = new tconstant_string(text_view("\xE2"));
    EXPECT_EQ(0, s->character_count());
    EXPECT_EQ(1, s->utf16_length());
    EXPECT_EQ(utf8_replacement_unit, s->utf16_text()[0]);
    EXPECT_EQ(0, s->utf16_text()[1]);
    release(s);
}

namespace {
// What the racing threads share. The lock guards seen but not s, whose first demand is the thing
// under test. go is borrowed from the handle in the test.
struct form_race {
    tconstant_string* s;
    tcritical_section lock;
    std::vector<const wchar_t*> seen;
    HANDLE go;
};
// Waits for the common start, then asks for the wide form before it takes the lock, so that the
// demands can overlap. The lock covers just the note of the result.
void read_form(void* p)
{
    auto* r = static_cast<form_race*>(p);
    WaitForSingleObject(r->go, 5000);
    const wchar_t* w = r->s->utf16_text();
    tsection_guard guard(r->lock);
    r->seen.push_back(w);
}
} // namespace

TEST(ConstantString, ConcurrentFirstDemandMakesOneForm)
{
    form_race r;
    // The text is not ASCII, so its wide form has to be decoded from multi-byte sequences.
    r.s = new tconstant_string(text_view("\xC3\xA9t\xC3\xA9"));
    // Manual reset: a single SetEvent lets all eight threads through, and a thread that arrives
    // late finds the event still set.
    thandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    r.go = go.get();
    const int n = 8;
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(create_os_thread(nullptr, read_form, &r, nullptr));
    SetEvent(go.get());
    ULONGLONG end = GetTickCount64() + 5000;
    for (;;) {
        {
            // The guard ends with this inner block, so the lock is free during the sleep and the
            // threads can add their results.
            tsection_guard guard(r.lock);
            if (static_cast<int>(r.seen.size()) == n)
                break;
        }
        ASSERT_LT(GetTickCount64(), end);
        Sleep(5);
    }
    // All eight results are in, so seen is read here without the lock. Equal pointers mean that
    // the threads got one and the same form.
    for (const wchar_t* w : r.seen)
        EXPECT_EQ(r.seen[0], w);
    EXPECT_STREQ(L"\xE9t\xE9", r.seen[0]);
    release(r.s);
}

// at lends its pointer without a reference, so the test adds one to look at the string after the
// vector is gone. The count then falls from 2 to 1, which is the vector's own reference being
// released.
TEST(StringVector, ReleasesItsStrings)
{
    tconstant_string* kept;
    {
        tstring_vector v;
        ASSERT_TRUE(v.add("one"));
        ASSERT_TRUE(v.add(text_view("two!", 3)));
        EXPECT_EQ(2u, v.size());
        EXPECT_STREQ("two", v.at(1)->utf8_text());
        kept = v.at(0);
        add_ref(kept);
        EXPECT_EQ(2, kept->reference_count());
    }
    EXPECT_EQ(1, kept->reference_count());
    release(kept);
}
