// The Simple MAPI records a message becomes, and its texts in the ANSI code
// page.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/tconstant_string.h"
#include "desktop/mail.h"

namespace {

// Builds the expected bytes with the machine's own code page, so characters it lacks turn into the
// same substitute on both sides. For empty input both calls return 0 and the result stays empty.
std::string ansi_of(const std::wstring& w)
{
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

// A vector of the texts, null entries kept in place.
void fill(tstring_vector& v, const std::vector<const char*>& texts)
{
    // A null goes in as an entry of its own, because attachments are paired by index and a skipped
    // one would shift all that follow. A failed assertion ends only this helper, not the test that
    // called it.
    for (const char* t : texts)
        ASSERT_TRUE(t ? v.add(text_view(t)) : v.append_pointer(nullptr));
}

std::string text_or_null(const char* t)
{
    // The quotes keep three cases apart in comparisons and traces: no text is null, an empty text
    // is "", and the word itself is "null".
    return t ? std::string("\"") + t + "\"" : "null";
}

} // namespace

TEST(MailText, Utf8BecomesTheAnsiCodePage)
{
    struct row {
        const char* utf8;
        const wchar_t* wide;
    };
    // The wide column goes through ansi_of, so the rows hold under whatever code page is active.
    // The split literal keeps the letter e from being read as part of the hexadecimal escape
    // before it.
    const row rows[] = {{"", L""},
                        {"Report", L"Report"},
                        {"Gr\xC3\xBC\xC3\x9F" "e, caf\xC3\xA9", L"Gr\u00fc\u00dfe, caf\u00e9"},
                        {"\xE2\x82\xAC 5", L"\u20ac 5"},
                        {"\xE6\x97\xA5\xE6\x9C\xAC", L"\u65e5\u672c"}};
    for (const row& r : rows) {
        tchar_buffer out;
        ASSERT_TRUE(append_ansi_of_utf8(out, text_view(r.utf8)));
        EXPECT_EQ(ansi_of(r.wide), std::string(out.text(), out.length())) << r.utf8;
    }
    // The code page's own letters come through as the user typed them.
    if (GetACP() == 1252) {
        tchar_buffer out;
        ASSERT_TRUE(append_ansi_of_utf8(out, text_view("caf\xC3\xA9")));
        // Two UTF-8 bytes, C3 A9, become the single byte E9. Reading without a length also checks
        // that the buffer is terminated.
        EXPECT_EQ(std::string("caf\xE9"), out.text());
    }
}

TEST(MailRecords, RecipientsInOrderAllTo)
{
    tstring_vector to;
    fill(to, {"a@example.com", "b@example.com", "c@example.com"});
    tstring_vector none;
    mapi_message_records records;
    // The body is a null view and must reach MAPI as a null pointer, not as an empty text.
    ASSERT_TRUE(records.build(text_view("Hi"), to, none, text_view()));
    const MapiMessage& m = records.message;
    EXPECT_STREQ("Hi", m.lpszSubject);
    EXPECT_EQ(nullptr, m.lpszNoteText);
    // The count and the pointer are asserted before the loop, which would otherwise index records
    // that are not there.
    ASSERT_EQ(3u, m.nRecipCount);
    ASSERT_NE(nullptr, m.lpRecips);
    const char* expected[] = {"a@example.com", "b@example.com", "c@example.com"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<ULONG>(MAPI_TO), m.lpRecips[i].ulRecipClass);
        EXPECT_STREQ(expected[i], m.lpRecips[i].lpszAddress);
        // The address stands alone: no display name is made up from it.
        EXPECT_EQ(nullptr, m.lpRecips[i].lpszName);
        EXPECT_EQ(0u, m.lpRecips[i].ulEIDSize);
    }
    EXPECT_EQ(0u, m.nFileCount);
    EXPECT_EQ(nullptr, m.lpFiles);
    EXPECT_EQ(nullptr, m.lpOriginator);
    EXPECT_EQ(0u, m.flFlags);
}

// Attachment k is elements 2k and 2k+1 of the array as given.
TEST(MailRecords, AttachmentsPairedByPosition)
{
    struct file {
        const char* path;
        const char* name;
    };
    struct row {
        std::vector<const char*> elements;
        std::vector<file> files;
    };
    // Each row pairs the flat array with the attachments it must give. In the third, pair 0 has no
    // path and goes, so elements 2 and 3 become file 0. Only a null path drops a pair; the empty
    // path in the last row is kept.
    const row rows[] = {
        {{}, {}},
        {{"C:\\a.txt", "a.txt"}, {{"C:\\a.txt", "a.txt"}}},
        // A pair without a path goes; the others keep their own names.
        {{nullptr, "Report", "C:\\a.txt", "a.txt"}, {{"C:\\a.txt", "a.txt"}}},
        {{"C:\\a.txt", "a.txt", nullptr, "Report", "C:\\b.txt", "b.txt"},
         {{"C:\\a.txt", "a.txt"}, {"C:\\b.txt", "b.txt"}}},
        // A null name goes to MAPI as null.
        {{"C:\\a.txt", nullptr, "C:\\b.txt", "b.txt"}, {{"C:\\a.txt", nullptr}, {"C:\\b.txt", "b.txt"}}},
        // An odd last element is ignored.
        {{"C:\\a.txt", "a.txt", "C:\\b.txt"}, {{"C:\\a.txt", "a.txt"}}},
        {{"C:\\a.txt"}, {}},
        {{nullptr, nullptr, nullptr, nullptr}, {}},
        {{"", ""}, {{"", ""}}},
    };
    for (const row& r : rows) {
        std::string trace;
        for (const char* e : r.elements)
            trace += text_or_null(e) + " ";
        SCOPED_TRACE(trace);
        tstring_vector files;
        fill(files, r.elements);
        tstring_vector to;
        mapi_message_records records;
        ASSERT_TRUE(records.build(text_view(), to, files, text_view()));
        const MapiMessage& m = records.message;
        ASSERT_EQ(r.files.size(), m.nFileCount);
        // With nothing attached the pointer must be null as well as the count zero, and there are
        // no records to look at.
        if (r.files.empty()) {
            EXPECT_EQ(nullptr, m.lpFiles);
            continue;
        }
        ASSERT_NE(nullptr, m.lpFiles);
        for (size_t i = 0; i < r.files.size(); ++i) {
            // In MAPI this value, -1 as a ULONG, says that the attachment has no place within the
            // message text.
            EXPECT_EQ(0xFFFFFFFFu, m.lpFiles[i].nPosition);
            // Going through text_or_null makes a null name differ from an empty one.
            EXPECT_EQ(text_or_null(r.files[i].path), text_or_null(m.lpFiles[i].lpszPathName));
            EXPECT_EQ(text_or_null(r.files[i].name), text_or_null(m.lpFiles[i].lpszFileName));
            EXPECT_EQ(0u, m.lpFiles[i].flFlags);
            EXPECT_EQ(nullptr, m.lpFiles[i].lpFileType);
        }
        EXPECT_EQ(0u, m.nRecipCount);
        EXPECT_EQ(nullptr, m.lpRecips);
    }
}

// U+0000 (C0 80, or a NUL byte) in any text: Simple MAPI would see it cut
// short at the NUL, "C:\run.exe\0.pdf" attached as C:\run.exe, so the
// message is not made.
TEST(MailRecords, ATextHoldingNulIsRefused)
{
    const std::string cut = "C:\\run.exe\xC0\x80.pdf";
    const std::string raw = std::string("C:\\run.exe") + '\0' + ".pdf";
    for (const std::string& text : {cut, raw}) {
        text_view nul(text.data(), static_cast<int32_t>(text.size()));
        for (int place = 0; place < 5; ++place) {
            SCOPED_TRACE(place);
            tstring_vector to, files;
            ASSERT_TRUE(to.add(place == 0 ? nul : text_view("a@example.com")));
            ASSERT_TRUE(files.add(place == 1 ? nul : text_view("C:\\a.pdf")));
            ASSERT_TRUE(files.add(place == 2 ? nul : text_view("a.pdf")));
            mapi_message_records records;
            EXPECT_FALSE(records.build(place == 3 ? nul : text_view("Subject"), to, files,
                                       place == 4 ? nul : text_view("Body")));
        }
    }
    // The same message without the NUL is made.
    tstring_vector to, files;
    fill(to, {"a@example.com"});
    fill(files, {"C:\\run.exe.pdf", "run.exe.pdf"});
    mapi_message_records records;
    ASSERT_TRUE(records.build(text_view("Subject"), to, files, text_view("Body")));
    EXPECT_STREQ("C:\\run.exe.pdf", records.message.lpFiles[0].lpszPathName);
}
