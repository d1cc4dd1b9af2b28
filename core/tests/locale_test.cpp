// Locale string comparison: its rules, the three text forms and wildcards.
#include <gtest/gtest.h>

#include <string>

#include "core/tbuffer.h"
#include "core/tconstant_string.h"
#include "core/tlocale.h"
#include "core/tsort.h"
#include "test_threads.h"

namespace {

// Reduces a result to -1, 0 or 1, so that comparing a value with its own sign shows whether it was
// already one of those three.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

std::wstring wide(const char* utf8)
{
    // The characters are copied by length while the buffer is still alive, so the returned string
    // stays valid after w is gone.
    tunicode_buffer w(text_view{utf8});
    return std::wstring(w.text(), w.length());
}

} // namespace

TEST(CompareRules, Flags)
{
    EXPECT_EQ(0u, compare_string_flags(0, 3, 3));
    // Lengths 3 and 4 turn on case-insensitive comparison although the options are 0; with 3 and 3
    // the option alone decides.
    EXPECT_EQ(static_cast<DWORD>(NORM_IGNORECASE), compare_string_flags(0, 3, 4));
    EXPECT_EQ(static_cast<DWORD>(NORM_IGNORECASE), compare_string_flags(compare_ignore_case, 3, 3));
    EXPECT_EQ(-1, compare_string_result(CSTR_LESS_THAN));
    EXPECT_EQ(0, compare_string_result(CSTR_EQUAL));
    EXPECT_EQ(1, compare_string_result(CSTR_GREATER_THAN));
    // CompareString returns 0 when it fails. That must come out as equal, not as the -2 that
    // subtracting CSTR_EQUAL would give.
    EXPECT_EQ(0, compare_string_result(0));
}

TEST(CompareRules, WildcardWalk)
{
    struct {
        const char* a;
        const char* b;
        // The walk itself yields -1, 0 or 1; 42 can only come from the callback for a mismatch. A
        // wildcard works on either side, but "*" against an empty text is still the longer one and
        // gives 1.
        int result;
    } cases[] = {
        {"a*", "abcd", 0},   {"abcd", "a*", 0}, {"a?c", "abc", 0}, {"abc", "a?c", 0},
        {"*", "", 1},        {"ab", "abc", -1}, {"abc", "ab", 1},  {"abx", "abc", 42},
        {"a?x*", "abcd", 42}, {"", "", 0},
    };
    for (auto& c : cases) {
        // The last lambda takes the place of the real comparison after a mismatch: "abx" and "abc"
        // differ at index 2, so its 42 is returned unchanged.
        int r = wildcard_compare(
            c.a, static_cast<int32_t>(strlen(c.a)), c.b, static_cast<int32_t>(strlen(c.b)),
            [](char x, char y) { return x == y; }, [](int32_t) { return 42; });
        EXPECT_EQ(c.result, r) << c.a << " / " << c.b;
    }
    // The prefix ends at the first star, so "ab*c*" gives 2; without a star it is the whole
    // length.
    EXPECT_EQ(2, wildcard_prefix_length("ab*c*", 5));
    EXPECT_EQ(3, wildcard_prefix_length("abc", 3));
}

TEST(Locale, ComparisonCasesInEveryForm)
{
    struct {
        const char* a;
        const char* b;
        uint32_t options;
        int result; // 2: any nonzero
    } cases[] = {
        {"abc", "ABC", 0, 2},
        {"abc", "ABC", compare_ignore_case, 0},
        {"abc", "ABCD", 0, -1}, // lengths differ: case is ignored
        {"ABCD", "abc", 0, 1},
        {"abc", "abd", 0, -1},
        {"abc", "abc", 0, 0},
        {"", "", 0, 0},
        {"", "a", 0, -1},
        {"\xC3\xA9t\xC3\xA9", "ETE", compare_ignore_case, 2},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", compare_ignore_case, 0},
        {"a*", "abcd", compare_wildcards, 0},
        {"a?c", "abc", compare_wildcards, 0},
        {"A?C", "abc", compare_wildcards, 2},
        {"A?C", "abc", compare_wildcards | compare_ignore_case, 0},
        {"ab", "abc", compare_wildcards, -1},
        {"abd*", "abcz", compare_wildcards, 1},
        {"abc", "abd", compare_wildcards, -1},
        {"x*", "y", compare_wildcards, -1},
    };
    tlocale* loc = system_locale();
    for (auto& c : cases) {
        std::wstring wa = wide(c.a), wb = wide(c.b);
        // The three calls mix explicit lengths with -1 for terminated text, so both ways of giving
        // a length are covered on each side.
        int narrow = loc->compare_narrow(c.a, -1, c.b, -1, c.options);
        int wide_r = loc->compare_wide(wa.c_str(), static_cast<int32_t>(wa.size()), wb.c_str(), -1, c.options);
        int mixed = loc->compare_wide_narrow(wa.c_str(), -1, c.b, static_cast<int32_t>(strlen(c.b)), c.options);
        std::string what = std::string(c.a) + " / " + c.b + " options " + std::to_string(c.options);
        if (c.result == 2)
            EXPECT_NE(0, narrow) << what;
        else
            EXPECT_EQ(c.result, narrow) << what;
        // The other forms are held to the narrow result, not to the table, so rows marked 2 must
        // also agree on the sign.
        EXPECT_EQ(narrow, wide_r) << what;
        EXPECT_EQ(narrow, mixed) << what;
        EXPECT_EQ(narrow, sign(narrow)) << what;
    }
}

TEST(Locale, SystemLocaleIsMadeOnce)
{
    tlocale* a = system_locale();
    EXPECT_EQ(a, system_locale());
    EXPECT_EQ(static_cast<LCID>(LOCALE_SYSTEM_DEFAULT), a->id());
}

TEST(CompareStrings, ChoosesTheFormsEachStringHolds)
{
    tconstant_string* w = new tconstant_string(L"abc", -1);        // UTF-16 only
    tconstant_string* u = new tconstant_string(text_view("ABD")); // UTF-8 only
    compareStrings cmp;
    // Both texts have three characters, so case counts, yet the locale order ranks the letters c
    // and d before any case difference. An ordinal comparison would stop at 'a' against 'A' and
    // give 1.
    EXPECT_EQ(-1, cmp.compare_objects(w, u, nullptr));
    EXPECT_EQ(1, cmp.compare_objects(u, w, nullptr));
    EXPECT_FALSE(u->has_utf16()); // compared without making its wide form
    EXPECT_FALSE(w->has_utf8());
    // Null equals null and sorts before a string, whichever side it is on.
    EXPECT_EQ(0, cmp.compare_objects(nullptr, nullptr, nullptr));
    EXPECT_EQ(1, cmp.compare_objects(u, nullptr, nullptr));
    EXPECT_EQ(-1, cmp.compare_objects(nullptr, u, nullptr));
    compareStrings wild(system_locale(), compare_wildcards);
    tconstant_string* pattern = new tconstant_string(text_view("ab*"));
    EXPECT_NE(0, wild.compare_objects(pattern, u, nullptr)); // case differs at the first character
    EXPECT_EQ(0, wild.compare_objects(pattern, w, nullptr));
    for (auto* s : {w, u, pattern})
        release(s);
}

TEST(Locale, ConcurrentComparisonsShareTheScratchBuffers)
{
    event_log wrong;
    std::vector<lambda_thread*> threads;
    // t is captured by value because the loop changes it while the threads run; the log can be
    // captured by reference because every thread is joined before the test ends.
    for (int t = 0; t < 4; ++t)
        threads.push_back(start_thread([&, t] {
            // Neighbouring threads share a name: thread 0 compares "name0" with "name1", thread 1
            // starts from "name1". Text leaking from thread 1 into thread 0's first operand would
            // give 0 instead of -1.
            std::string a = "name" + std::to_string(t), b = "name" + std::to_string(t + 1);
            for (int i = 0; i < 300; ++i) {
                if (system_locale()->compare_narrow(a.c_str(), -1, b.c_str(), -1, 0) != -1 ||
                    system_locale()->compare_narrow(b.c_str(), -1, a.c_str(), -1, 0) != 1 ||
                    system_locale()->compare_narrow(a.c_str(), -1, a.c_str(), -1, 0) != 0)
                    wrong.add(i);
            }
        }));
    for (lambda_thread* t : threads)
        EXPECT_TRUE(join_thread(t));
    EXPECT_EQ(0u, wrong.size());
}

namespace {
tlocale* watched_locale = nullptr;
// Only the address is compared, so the object is not touched while it is being destroyed. The test
// has long returned by then, so the exit code is what reports the failure.
void end_if_watched_destroyed(tref_object* object)
{
    // At unload the destroyed-object hook may need a lock that a killed
    // thread left owned: the system locale must never reach it.
    if (object == watched_locale)
        TerminateProcess(GetCurrentProcess(), 3);
}
} // namespace

// Checked at exit: the process ends with code 3 (and the test fails) if the
// system locale is destroyed when the static state goes.
TEST(SystemLocale, NeverDestroyed)
{
    watched_locale = system_locale();
    ASSERT_NE(nullptr, watched_locale);
    EXPECT_EQ(static_cast<LCID>(LOCALE_SYSTEM_DEFAULT), watched_locale->id());
    EXPECT_EQ(watched_locale, system_locale());
    // Installed last, once the watched pointer is known to be non-null, and left in place after
    // the test so that it still runs at exit.
    tref_object_destroyed_hook = end_if_watched_destroyed;
}
