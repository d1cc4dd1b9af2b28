// tconstant_string forms that cannot be made. This program is linked with
// malloc wrapped (-Wl,--wrap=malloc): an allocation of one chosen size fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/tconstant_string.h"
#include "core/tsort.h"

extern "C" void* __real_malloc(size_t size);

namespace {

size_t failing_size = 0;  // 0: none fails

// The UTF-8 form of these four characters takes 6 bytes, allocated as 7;
// UTF-16 blocks and buffers are always of even size, so only that form fails.
const wchar_t wide_text[] = L"\u00E9tt\u00E9";
const char latin1_text[] = "\xE9tt\xE9";
constexpr size_t utf8_block = 7;

template <class F>
auto with_failing_form(F f)
{
    failing_size = utf8_block;
    auto result = f();
    failing_size = 0;
    return result;
}

} // namespace

extern "C" void* __wrap_malloc(size_t size)
{
    if (failing_size && size == failing_size)
        return nullptr;
    return __real_malloc(size);
}

TEST(FailedForm, ReportsLengthZeroUntilMade)
{
    for (tconstant_string* s : {new tconstant_string(wide_text, -1), tconstant_string::from_8bit(latin1_text)}) {
        EXPECT_EQ(6, s->utf8_length());  // foreseen before the form exists
        const char* text = with_failing_form([&] { return s->utf8_text(); });
        EXPECT_STREQ("", text);
        EXPECT_EQ(0, s->utf8_length());
        text_view view = with_failing_form([&] { return s->utf8_view(); });
        EXPECT_STREQ("", view.text);
        EXPECT_EQ(0, view.length);
        // Made once memory is there again, with its length.
        EXPECT_STREQ("\xC3\xA9tt\xC3\xA9", s->utf8_text());
        EXPECT_EQ(6, s->utf8_length());
        release(s);
    }
}

// Strings with no wide form are compared on their UTF-8 forms: one that
// could not be made compares as the empty text, not as 6 bytes read from it.
TEST(FailedForm, ComparedAsEmptyText)
{
    tconstant_string* failing = tconstant_string::from_8bit(latin1_text);
    tconstant_string* empty = new tconstant_string(text_view(""));
    compareStrings cmp;
    int32_t order = with_failing_form([&] { return cmp.compare_objects(failing, empty, nullptr); });
    EXPECT_EQ(0, order);
    EXPECT_EQ(0, failing->utf8_length());
    release(failing);
    release(empty);
}
