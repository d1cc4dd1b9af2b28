// Error records, the system's error texts and the lastError protocol.
#include <gtest/gtest.h>

#include <string>

#include "core/terror.h"

namespace {

// A code in the range reserved for applications: the system has no text for it.
constexpr DWORD unknown_code = 0x20001234;

// Uses up the caller's reference. The length is passed along so that a 0 byte inside would not cut
// the text.
std::string text_of(tconstant_string* s)
{
    std::string t(s->utf8_text(), static_cast<size_t>(s->utf8_length()));
    release(s);
    return t;
}

class failing_object : public terrorable {};

} // namespace

TEST(ErrorText, TrimmingRemovesTrailingControlsOnly)
{
    // The cases ending in 0xA9 and 0xA0 fail if bytes are compared as signed char; " lead" shows
    // that the front is left alone.
    struct {
        std::string text;
        uint32_t length;
    } cases[] = {
        {"Access is denied.\r\n", 17},
        {"abc \t", 3},
        {"ab\xC3\xA9", 4}, // a last character outside ASCII stays
        {"x\xA0", 2},
        {"\r\n", 0},
        {"", 0},
        {" lead", 5},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.length, trimmed_text_length(c.text.data(), static_cast<uint32_t>(c.text.size())))
            << c.text;
}

TEST(ErrorText, SystemTextIsTrimmed)
{
    // The wording depends on the system's language, so only its form is checked.
    std::string t = text_of(os_error_text(ERROR_FILE_NOT_FOUND, "fallback"));
    ASSERT_FALSE(t.empty());
    EXPECT_NE("fallback", t);
    EXPECT_GT(static_cast<unsigned char>(t.back()), 0x20);
    EXPECT_EQ(std::string::npos, t.find('\r'));
}

TEST(ErrorText, FallbackForUnknownCodes)
{
    // A fallback is trimmed like a system text and read by the length of its view: 3 of "Error"
    // gives "Err", and 0 of "ignored" counts as none.
    EXPECT_EQ("Error closing file.", text_of(os_error_text(unknown_code, "Error closing file.")));
    EXPECT_EQ("Error closing file.", text_of(os_error_text(unknown_code, "Error closing file.\r\n")));
    EXPECT_EQ("Err", text_of(os_error_text(unknown_code, text_view("Error", 3))));
    EXPECT_EQ("", text_of(os_error_text(unknown_code, text_view())));
    EXPECT_EQ("", text_of(os_error_text(unknown_code, text_view("ignored", 0))));
}

TEST(ErrorText, NonAsciiFallbackIsCountedAsUtf8)
{
    tconstant_string* s = os_error_text(unknown_code, "Fehler \xC3\xBC");
    // Seven ASCII characters and one of two bytes: 7 + 2 = 9 bytes but 7 + 1 = 8 characters, so
    // the forms cannot be one block.
    EXPECT_EQ(9, s->utf8_length());
    EXPECT_EQ(8, s->character_count());
    EXPECT_FALSE(s->shares_8bit_block());
    release(s);
    tconstant_string* ascii = os_error_text(unknown_code, "plain");
    EXPECT_TRUE(ascii->shares_8bit_block());
    release(ascii);
}

TEST(Terror, TextOrNone)
{
    terror* e = new terror(text_view("Disk full."));
    ASSERT_NE(nullptr, e->text);
    EXPECT_STREQ("Disk full.", e->text->utf8_text());
    release(e);
    // A null view makes no string at all, which callers can tell from an empty text.
    terror* none = new terror(text_view());
    EXPECT_EQ(nullptr, none->text);
    release(none);
}

TEST(Terrorable, SetTakeAndRelease)
{
    failing_object o;
    EXPECT_EQ(nullptr, take_error(&o));

    terror* first = new terror(text_view("first"));
    // The extra reference keeps first readable after set_error takes over the one from new: the
    // count is 2, then 1 once it is replaced.
    add_ref(first);
    set_error(&o, first);
    EXPECT_EQ(2, first->reference_count());
    set_os_error(&o, unknown_code, "Error closing file.");
    // The replaced error was released.
    EXPECT_EQ(1, first->reference_count());
    release(first);

    terror* taken = take_error(&o);
    ASSERT_NE(nullptr, taken);
    EXPECT_STREQ("Error closing file.", taken->text->utf8_text());
    // The object's reference was moved to the caller, not added to.
    EXPECT_EQ(1, taken->reference_count());
    EXPECT_EQ(nullptr, take_error(&o)); // never reported twice
    release(taken);
}

TEST(Terrorable, DestructionReleasesLastError)
{
    terror* e = new terror(text_view("kept"));
    // The test's own reference outlives the object, so the drop from 2 to 1 made by ~terrorable
    // can be seen.
    add_ref(e);
    {
        failing_object o;
        set_error(&o, e);
        EXPECT_EQ(2, e->reference_count());
    }
    EXPECT_EQ(1, e->reference_count());
    release(e);
}
