/*
 * Fixes the text rules behind desktop shortcuts: the saved file name, the default working
 * directory, the hotkey word, the option string, and the folder numbers turned into CSIDL values.
 * Each test feeds literals to one function and shares no state with the others. The path functions
 * take a pointer and a length and fill a fresh buffer, which text_of turns into a string for
 * comparison. Hotkeys and folder numbers that are not accepted give -1.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "core/tconstant_string.h"
#include "desktop/shell_text.h"

namespace {

std::wstring text_of(const twchar_buffer& b)
{
    return std::wstring(b.text(), b.length());
}

TEST(ShellText, ShortcutFileNames)
{
    // The suffix is looked for at the very end, in any letter case, and is kept as typed. A
    // closing quote is stepped over, so the suffix goes inside it: ab" becomes ab.lnk". Without
    // its dot, "lnk" is an ordinary name.
    struct {
        const wchar_t* name;
        const wchar_t* saved;
    } cases[] = {
        {L"a", L"a.lnk"},
        {L"abc", L"abc.lnk"},
        {L"lnk", L"lnk.lnk"},
        {L"", L".lnk"},
        {L".lnk", L".lnk"},
        {L"x.lnk", L"x.lnk"},
        {L"x.LNK", L"x.LNK"},
        {L"x.LnK", L"x.LnK"},
        {L"x.lnk.txt", L"x.lnk.txt.lnk"},
        {L"x.lnkk", L"x.lnkk.lnk"},
        {L"x_lnk", L"x_lnk.lnk"},
        {L"\"C:\\a b\\x\"", L"\"C:\\a b\\x.lnk\""},
        {L"\"C:\\a b\\x.Lnk\"", L"\"C:\\a b\\x.Lnk\""},
        {L"ab\"", L"ab.lnk\""},
        {L"\"", L".lnk\""},
        {L"C:\\\x00e9\x4e2d", L"C:\\\x00e9\x4e2d.lnk"},
    };
    for (auto& c : cases) {
        twchar_buffer out;
        ASSERT_TRUE(shortcut_file_name(c.name, static_cast<uint32_t>(wcslen(c.name)), out));
        // Narrowing the name serves the failure message only; the comparison is made on the wide
        // text.
        EXPECT_EQ(text_of(out), c.saved) << "for " << std::string(c.name, c.name + wcslen(c.name));
    }
}

TEST(ShellText, DefaultWorkingDirectories)
{
    // The cut falls before the last separator, whichever slash it is, so a/b\c.exe gives a/b.
    // Cutting a quoted path loses its closing quote, which is put back.
    struct {
        const wchar_t* target;
        const wchar_t* directory;
    } cases[] = {
        {L"C:\\a\\b.exe", L"C:\\a"},
        {L"C:/a/b.exe", L"C:/a"},
        {L"a/b\\c.exe", L"a/b"},
        {L"a\\b/c.exe", L"a\\b"},
        {L"b.exe", L"b.exe"},
        {L"C:\\", L"C:"},
        {L"", L""},
        {L"\"C:\\a b\\x.exe\"", L"\"C:\\a b\""},
        {L"\"x.exe\"", L"\"x.exe\"\""},
    };
    for (auto& c : cases) {
        twchar_buffer out;
        ASSERT_TRUE(default_working_directory(c.target, static_cast<uint32_t>(wcslen(c.target)), out));
        EXPECT_EQ(text_of(out), c.directory);
    }
}

TEST(ShellText, Hotkeys)
{
    // The modifiers sit in the high byte above the virtual key: CA-F5 is 0x74 with control 0x0200
    // and alt 0x0400, together 0x0674.
    const int shift = HOTKEYF_SHIFT << 8, control = HOTKEYF_CONTROL << 8, alt = HOTKEYF_ALT << 8,
              ext = HOTKEYF_EXT << 8;
    // Letters before the dash count in any order and case, and unknown ones are passed over. After
    // it must come F and a number from 1 to 24 with nothing behind; leading zeros are fine, and a
    // number too large for an integer must not wrap into range.
    struct {
        const char* text;
        int32_t word;
    } cases[] = {
        {"CA-F5", VK_F5 | control | alt},
        {"ca-f5", VK_F5 | control | alt},
        {"AC-F5", VK_F5 | control | alt},
        {"S-F12", VK_F12 | shift},
        {"SCAE-F1", VK_F1 | shift | control | alt | ext},
        {"xyz-F3", VK_F3},
        {"CxA-F3", VK_F3 | control | alt},
        {"-F5", VK_F5},
        {"F1", VK_F1},
        {"f24", VK_F24},
        {"F05", VK_F5},
        {"C-F", -1},
        {"F", -1},
        {"F0", -1},
        {"F25", -1},
        {"F200", -1},
        {"F99999999999", -1},
        {"F1x", -1},
        {"F5 ", -1},
        {" F5", -1},
        {"F-5", -1},
        {"CA-F 5", -1},
        {"A-B-F5", -1},
        {"C-A", -1},
        {"C-", -1},
        {"", -1},
        {"G5", -1},
    };
    for (auto& c : cases)
        EXPECT_EQ(parse_hotkey(c.text), c.word) << "for \"" << c.text << "\"";
    EXPECT_EQ(parse_hotkey(text_view()), -1);
    EXPECT_EQ(parse_hotkey(text_view("F12", 2)), VK_F1) << "only the view's length counts";
}

TEST(ShellText, ShortcutOptions)
{
    {
        tproperty_list list;
        ASSERT_TRUE(read_shortcut_options("My program", list));
        // Asserted, since the next line dereferences the entry.
        ASSERT_NE(list.value_of("description"), nullptr);
        EXPECT_STREQ(list.value_of("description")->utf8_text(), "My program");
        EXPECT_FALSE(list.contains("hotkey"));
    }
    {
        tproperty_list list;
        ASSERT_TRUE(read_shortcut_options("description=D|workingdirectory=C:\\w|hotkey=CA-F5", list));
        EXPECT_STREQ(list.value_of("description")->utf8_text(), "D");
        EXPECT_STREQ(list.value_of("workingdirectory")->utf8_text(), "C:\\w");
        EXPECT_STREQ(list.value_of("hotkey")->utf8_text(), "CA-F5");
    }
    {
        tproperty_list list;
        ASSERT_TRUE(read_shortcut_options("a|b=c", list));
        EXPECT_FALSE(list.contains("description")) << "a text with '=' is a list";
        EXPECT_STREQ(list.value_of("b")->utf8_text(), "c");
    }
    {
        tproperty_list list;
        // A null text is no error: it succeeds and sets no description.
        ASSERT_TRUE(read_shortcut_options(text_view(), list));
        EXPECT_FALSE(list.contains("description"));
    }
}

TEST(ShellText, SpecialFolderNumbers)
{
    const int32_t common = static_cast<int32_t>(0x80000000u);
    // The top bit selects the folder shared by all users. The numbers are not CSIDL values
    // themselves: 22 asks for CSIDL_APPDATA, which is 26, while 26 is refused. Other high bits are
    // not masked away, so 0x40000002 is not taken for 2.
    struct {
        int32_t folder;
        int32_t csidl;
    } cases[] = {
        {2, CSIDL_PROGRAMS},
        {2 | common, CSIDL_COMMON_PROGRAMS},
        {11, CSIDL_STARTMENU},
        {11 | common, CSIDL_COMMON_STARTMENU},
        {16, CSIDL_DESKTOPDIRECTORY},
        {16 | common, CSIDL_COMMON_DESKTOPDIRECTORY},
        {22, CSIDL_APPDATA},
        {22 | common, CSIDL_COMMON_APPDATA},
        {3, -1},
        {3 | common, -1},
        {0, -1},
        {26, -1},
        {common, -1},
        {-1, -1},
        {0x40000002, -1},
    };
    for (auto& c : cases)
        EXPECT_EQ(special_folder_csidl(c.folder), c.csidl) << "for " << c.folder;
}

} // namespace
