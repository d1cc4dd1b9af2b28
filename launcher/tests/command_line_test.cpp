// The text work of the launcher: program name, merge, decoding, tokenizer,
// rebuild.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include <windows.h>

#include "command_line.h"

namespace {

// Feeds fixed texts to the launcher's command line functions and compares the results character by
// character, spaces included. Launch lines pass through widen_launch_line before they are merged
// with the user's text, and tokens walks a line with next_arg_token as a caller would.
// rebuild_arguments gets a lambda that answers whether a file exists, so the paths in its tests
// need not be on the disk.
wide_text launch_line(const char* text) { return widen_launch_line(text, std::strlen(text)); }

// Returns a string of its own, so nothing in the result depends on the launch line, which ends
// with this call.
std::wstring merge(const wchar_t* user_text, const char* launch)
{
    wide_text line = launch_line(launch);
    return merge_command_line(user_text, &line).str();
}

TEST(SkipProgramName, FindsTheUsersText)
{
    // The name ends at the first space outside quotes, not at the closing quote: 'C:\a b'c is one
    // name. In the fourth case the second ' closes the quote that the first ' opened, so the next
    // space ends the name although the " never got its partner.
    struct {
        const wchar_t* command_line;
        const wchar_t* user_text;
    } cases[] = {
        {L"prog a b", L"a b"},
        {L"\"C:\\My Apps\\z.exe\"   a", L"a"},
        {L"'C:\\a b'c d", L"d"},
        {L"\"a'b' c d", L"c d"},  // a quote of the other kind replaces the open one
        {L"prog", L""},
        {L"\"unclosed a b", L""},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.user_text, skip_program_name(c.command_line)) << c.command_line;
}

TEST(WidenLaunchLine, DecodesTheAnsiCodePageAndKeepsTheFirstLine)
{
    // What CreateProcessA made of the 8-bit line: code page 1252 here.
    ASSERT_EQ(1252u, GetACP());
    const char bytes[] = "Caf\xe9 \x80\x9f\xff.nuv\r\nsecond";
    wide_text line = widen_launch_line(bytes, sizeof bytes - 1);
    EXPECT_EQ(std::wstring(L"Caf\u00e9 \u20ac\u0178\u00ff.nuv"), line.str());

    EXPECT_EQ(L"a", widen_launch_line("a\nb", 3).str());
    EXPECT_EQ(L"a", widen_launch_line("a\0b", 3).str());
    EXPECT_EQ(L"ab", widen_launch_line("abc", 2).str());  // the resource's size counts
    EXPECT_EQ(L"", widen_launch_line("\rab", 3).str());
}

TEST(MergeCommandLine, Table)
{
    // Text between -+ and -- goes before the launch line, the rest after it. With such options two
    // spaces precede the launch line; with other user text one does; with none it stands alone. A
    // -+ with nothing behind it is ordinary user text, and --b or --- does not end the options.
    // The slash forms /+ and /- work the same way.
    struct {
        const wchar_t* user_text;
        const wchar_t* wide_line;
    } cases[] = {
        {L"a b", L" Zorbit.nuv a b"},
        {L"-+ -x -y -- a b", L"-x -y  Zorbit.nuv a b"},
        {L"-+ -a --b c", L"-a --b c  Zorbit.nuv"},
        {L"-+ -a --", L"-a  Zorbit.nuv"},
        {L"-+", L" Zorbit.nuv -+"},
        {L"", L"Zorbit.nuv"},
        {L"   ", L"Zorbit.nuv"},
        {L"  a   b ", L" Zorbit.nuv a   b "},
        {L"/+ -x /- a", L"-x  Zorbit.nuv a"},
        {L"-+x -- a", L"x  Zorbit.nuv a"},
        {L"-+   -x   --   a", L"-x  Zorbit.nuv a"},
        {L"-+ -x", L"-x  Zorbit.nuv"},
        {L"-+ -x --- a", L"-x --- a  Zorbit.nuv"},
        {L"-+ -x --\ta", L"-x --\ta  Zorbit.nuv"},  // only a space ends the marker
        {L"-+ \"a -- b\" 'c d' -- e", L"\"a -- b\" 'c d'  Zorbit.nuv e"},
        // A quote of the other kind replaces the open one, so 'd... runs to the end.
        {L"-+ 'c \"--\" d' -- e", L"'c \"--\" d' -- e  Zorbit.nuv"},
        {L"-+ a\"b -- c", L"a\"b -- c  Zorbit.nuv"},  // an unclosed quote runs to the end
        {L"+- a", L" Zorbit.nuv +- a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.wide_line), merge(c.user_text, "Zorbit.nuv")) << c.user_text;
}

TEST(MergeCommandLine, WithoutLaunchLineCopiesTheUsersText)
{
    // A null launch line means no merge at all, so even the markers stay in the text; an empty
    // one, tested next, still merges.
    EXPECT_EQ(L"-+ -x -- a", merge_command_line(L"-+ -x -- a", nullptr).str());
    EXPECT_EQ(L"", merge_command_line(L"", nullptr).str());
}

TEST(MergeCommandLine, EmptyLaunchLine)
{
    // The two spaces are those around the launch line in " Zorbit.nuv a", with nothing left
    // between them.
    EXPECT_EQ(L"  a", merge(L"a", ""));
    EXPECT_EQ(L"", merge(L"", ""));
}

TEST(MergeCommandLine, LongLinesGrowTheBuffer)
{
    // The result has 12 + 1000 characters, well past the 256 a wide_text starts with.
    std::wstring user(1000, L'x');
    std::wstring merged = merge(user.c_str(), "Zorbit.nuv");
    EXPECT_EQ(L" Zorbit.nuv " + user, merged);
}

TEST(TextBuffers, GrowAsDescribed)
{
    wide_text wide;
    EXPECT_EQ(256, wide.capacity());
    wide.append(std::wstring(256, L'a'));
    EXPECT_EQ(512, wide.capacity());
    wide.append(std::wstring(2000, L'b'));
    EXPECT_EQ(2257, wide.capacity());
    EXPECT_EQ(2256, wide.count());
}

// Every UTF-16 unit of the user's text reaches the line, outside the BMP too.
TEST(MergeCommandLine, KeepsEveryUnit)
{
    const wchar_t user[] = L"-+ -D\u0142=\u65e5 -- \u00e9 \u20ac \U0001F600 \"\u0141 x\" \xd800";
    EXPECT_EQ(std::wstring(L"-D\u0142=\u65e5  Zorbit.nuv \u00e9 \u20ac \U0001F600 \"\u0141 x\" \xd800"),
              merge(user, "Zorbit.nuv"));
}

std::vector<std::wstring> tokens(const wchar_t* line, std::wstring* quotes = nullptr)
{
    std::vector<std::wstring> found;
    arg_token token;
    for (const wchar_t* p = line; next_arg_token(p, &token); p = token.next) {
        found.emplace_back(token.start, token.length);
        if (quotes)
            quotes->push_back(token.quote ? token.quote : L'-');
    }
    return found;
}

TEST(NextArgToken, Table)
{
    using list = std::vector<std::wstring>;
    struct {
        const wchar_t* line;
        list arguments;
        const wchar_t* quotes;  // each argument's outer quote, '-' for none
    } cases[] = {
        {L"", {}, L""},
        {L" \t ", {}, L""},
        {L"a b", {L"a", L"b"}, L"--"},
        {L"\ta\t\tb\t", {L"a", L"b"}, L"--"},
        {L"\"a b\" c", {L"a b", L"c"}, L"\"-"},
        {L"'a \"b' c", {L"a \"b", L"c"}, L"'-"},
        {L"\"a\"b", {L"a", L"b"}, L"\"-"},
        {L"\"a b", {L"a b"}, L"\""},
        {L"\"\" x", {L"", L"x"}, L"\"-"},
        {L"x=\"a b\" c", {L"x=\"a b\"", L"c"}, L"--"},
        {L"x='a\tb\"' c", {L"x='a\tb\"'", L"c"}, L"--"},
        {L"x=\"a b", {L"x=\"a b"}, L"-"},
        {L"a\"b c\"d e", {L"a\"b c\"d", L"e"}, L"--"},
        {L"\u65e5\u00a0\U0001F600 \"\u0141 \u00e9\"", {L"\u65e5\u00a0\U0001F600", L"\u0141 \u00e9"}, L"-\""},
    };
    for (const auto& c : cases) {
        std::wstring quotes;
        EXPECT_EQ(c.arguments, tokens(c.line, &quotes)) << c.line;
        EXPECT_EQ(c.quotes, quotes) << c.line;
    }
}

TEST(NextArgToken, EndsAtTheEnd)
{
    arg_token token;
    const wchar_t* line = L"a  ";
    ASSERT_TRUE(next_arg_token(line, &token));
    EXPECT_EQ(line + 1, token.next);
    EXPECT_FALSE(next_arg_token(token.next, &token));
}

TEST(RebuildArguments, Table)
{
    std::set<std::wstring> files = {L"C:\\Apps\\Zorbit.nuv", L"C:\\Apps\\my file.nuv", L"C:\\Apps\\x.nuv",
                                    L"C:\\\u0141\u00e9 \u65e5\\\U0001F600.nuv"};
    auto is_file = [&](const std::wstring& path) { return files.count(path) > 0; };
    struct {
        const wchar_t* line;
        const wchar_t* launcher_path;
        const wchar_t* arguments;
    } cases[] = {
        {L"  a   b  ", L"C:\\Apps\\Z.exe", L"a b"},
        {L"Zorbit.nuv a", L"C:\\Apps\\Z.exe", L"\"C:\\Apps\\Zorbit.nuv\" a"},
        {L"Zorbit.nuv a", nullptr, L"Zorbit.nuv a"},
        {L"\"my file.nuv\"", L"C:\\Apps\\Z.exe", L"\"C:\\Apps\\my file.nuv\""},
        {L"'x.nuv'", L"C:\\Apps\\Z.exe", L"\"C:\\Apps\\x.nuv\""},
        {L"'missing.nuv' \"b c\"", L"C:\\Apps\\Z.exe", L"'missing.nuv' \"b c\""},
        {L"\"unclosed", L"C:\\Apps\\Z.exe", L"\"unclosed\""},
        {L"Zorbit.NUV x.nuvx .nuv", L"C:\\Apps\\Z.exe", L"Zorbit.NUV x.nuvx .nuv"},
        {L"Zorbit.nuv", L"C:\\Apps\\Sub\\Z.exe", L"Zorbit.nuv"},
        {L"x.nuv", L"C:Z.exe", L"x.nuv"},  // C:x.nuv is not one of the files
        {L"x=\"a b\"", L"C:\\Apps\\Z.exe", L"x=\"a b\""},
        // Wide all the way: the launcher's folder and the file.
        {L"\U0001F600.nuv \u20ac", L"C:\\\u0141\u00e9 \u65e5\\Z.exe",
         L"\"C:\\\u0141\u00e9 \u65e5\\\U0001F600.nuv\" \u20ac"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.arguments, rebuild_arguments(c.line, c.launcher_path, is_file)) << c.line;
}

TEST(RebuildArguments, LooksBesideTheLauncherOnly)
{
    std::vector<std::wstring> asked;
    auto is_file = [&](const std::wstring& path) {
        asked.push_back(path);
        return false;
    };
    rebuild_arguments(L"a.nuv b \"c d.nuv\" e.nuv2", L"D:\\x\\y\\L.exe", is_file);
    EXPECT_EQ((std::vector<std::wstring>{L"D:\\x\\y\\a.nuv", L"D:\\x\\y\\c d.nuv"}), asked);
}

TEST(FolderPrefix, CutsAfterTheLastBackslashOrColon)
{
    EXPECT_EQ(L"C:\\a\\", folder_prefix(L"C:\\a\\b.exe"));
    EXPECT_EQ(L"C:", folder_prefix(L"C:b.exe"));
    EXPECT_EQ(L"", folder_prefix(L"b.exe"));
    EXPECT_EQ(L"", folder_prefix(L"a/b.exe"));
}

}  // namespace
