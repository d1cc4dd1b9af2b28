// The text work of the launcher: program name, merge, narrowing, tokenizer,
// rebuild.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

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

TEST(WidenLaunchLine, SignExtendsAndKeepsTheFirstLine)
{
    const char bytes[] = "Caf\xe9.nuv\r\nsecond";
    wide_text line = widen_launch_line(bytes, sizeof bytes - 1);
    // As a signed char \xe9 is -23, which widens to 0xffe9 and not 0x00e9. Narrowing keeps the low
    // byte, so the text survives the way there and back.
    EXPECT_EQ(std::wstring(L"Caf\xffe9.nuv"), line.str());
    EXPECT_EQ(std::string("Caf\xe9.nuv"), narrow_line(line).str());

    EXPECT_EQ(L"a", widen_launch_line("a\nb", 3).str());
    EXPECT_EQ(L"a", widen_launch_line("a\0b", 3).str());
    EXPECT_EQ(L"ab", widen_launch_line("abc", 2).str());  // the resource's size counts
    // A carriage return ends the line by itself, even as the first character.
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
    narrow_text narrow;
    EXPECT_EQ(100, narrow.capacity());
    // 99 characters still fit into 100 and the 100th makes the buffer grow, which leaves one place
    // for a terminating zero. The 350 characters at the end need 351 places and get 400.
    narrow.append(std::string(99, 'a'));
    EXPECT_EQ(100, narrow.capacity());
    narrow.append('b');
    EXPECT_EQ(200, narrow.capacity());
    narrow.append(std::string(250, 'c'));
    EXPECT_EQ(400, narrow.capacity());
    EXPECT_EQ(std::string(99, 'a') + "b" + std::string(250, 'c'), narrow.str());

    wide_text wide;
    EXPECT_EQ(256, wide.capacity());
    wide.append(std::wstring(256, L'a'));
    EXPECT_EQ(512, wide.capacity());
    wide.append(std::wstring(2000, L'b'));
    // 256 + 2000 characters are more than twice the old capacity of 512, so the buffer takes just
    // what it needs: 2256 and one more.
    EXPECT_EQ(2257, wide.capacity());
    EXPECT_EQ(2256, wide.count());
}

TEST(NarrowLine, KeepsTheLowEightBits)
{
    wide_text wide;
    // U+0142 becomes 0x42, which is B, and U+4e2d becomes 0x2d, a hyphen. U+00e9 and U+ffe9 both
    // end as 0xe9.
    wide.append(L"a\u0142\u00e9\u4e2d\uffe9");
    EXPECT_EQ(std::string("aB\xe9-\xe9"), narrow_line(wide).str());
}

// Each search starts at token.next, and the false at the end of the line stops the loop. quotes is
// appended to, one character per argument, with '-' standing for a quote of 0.
std::vector<std::string> tokens(const char* line, std::string* quotes = nullptr)
{
    std::vector<std::string> found;
    arg_token token;
    for (const char* p = line; next_arg_token(p, &token); p = token.next) {
        found.emplace_back(token.start, token.length);
        if (quotes)
            quotes->push_back(token.quote ? token.quote : '-');
    }
    return found;
}

TEST(NextArgToken, Table)
{
    using list = std::vector<std::string>;
    // A quote that opens an argument is stripped and its partner ends the argument even without a
    // space, so "a"b gives two. A quote further in stays in the text and only keeps spaces from
    // splitting it. An unclosed quote of either sort runs to the end, and "" is an argument of
    // length 0.
    struct {
        const char* line;
        list arguments;
        const char* quotes;  // each argument's outer quote, '-' for none
    } cases[] = {
        {"", {}, ""},
        {" \t ", {}, ""},
        {"a b", {"a", "b"}, "--"},
        {"\ta\t\tb\t", {"a", "b"}, "--"},
        {"\"a b\" c", {"a b", "c"}, "\"-"},
        {"'a \"b' c", {"a \"b", "c"}, "'-"},
        {"\"a\"b", {"a", "b"}, "\"-"},
        {"\"a b", {"a b"}, "\""},
        {"\"\" x", {"", "x"}, "\"-"},
        {"x=\"a b\" c", {"x=\"a b\"", "c"}, "--"},
        {"x='a\tb\"' c", {"x='a\tb\"'", "c"}, "--"},
        {"x=\"a b", {"x=\"a b"}, "-"},
        {"a\"b c\"d e", {"a\"b c\"d", "e"}, "--"},
    };
    for (const auto& c : cases) {
        std::string quotes;
        EXPECT_EQ(c.arguments, tokens(c.line, &quotes)) << c.line;
        EXPECT_EQ(c.quotes, quotes) << c.line;
    }
}

TEST(NextArgToken, EndsAtTheEnd)
{
    arg_token token;
    const char* line = "a  ";
    ASSERT_TRUE(next_arg_token(line, &token));
    // next points right behind the argument, not past the spaces, so the second call has to skip
    // them and find the end itself.
    EXPECT_EQ(line + 1, token.next);
    EXPECT_FALSE(next_arg_token(token.next, &token));
}

TEST(RebuildArguments, Table)
{
    std::set<std::string> files = {"C:\\Apps\\Zorbit.nuv", "C:\\Apps\\my file.nuv",
                                   "C:\\Apps\\x.nuv"};
    auto is_file = [&](const std::string& path) { return files.count(path) > 0; };
    // An argument becomes a quoted full path only if it ends in .nuv and is_file knows it beside
    // the launcher. Others keep their own quotes, an unclosed one gets its partner, and runs of
    // spaces shrink to one. Without a launcher path there is no folder to look in.
    struct {
        const char* line;
        const char* launcher_path;
        const char* arguments;
    } cases[] = {
        {"  a   b  ", "C:\\Apps\\Z.exe", "a b"},
        {"Zorbit.nuv a", "C:\\Apps\\Z.exe", "\"C:\\Apps\\Zorbit.nuv\" a"},
        {"Zorbit.nuv a", nullptr, "Zorbit.nuv a"},
        {"\"my file.nuv\"", "C:\\Apps\\Z.exe", "\"C:\\Apps\\my file.nuv\""},
        {"'x.nuv'", "C:\\Apps\\Z.exe", "\"C:\\Apps\\x.nuv\""},
        {"'missing.nuv' \"b c\"", "C:\\Apps\\Z.exe", "'missing.nuv' \"b c\""},
        {"\"unclosed", "C:\\Apps\\Z.exe", "\"unclosed\""},
        {"Zorbit.NUV x.nuvx .nuv", "C:\\Apps\\Z.exe", "Zorbit.NUV x.nuvx .nuv"},
        {"Zorbit.nuv", "C:\\Apps\\Sub\\Z.exe", "Zorbit.nuv"},
        {"x.nuv", "C:Z.exe", "x.nuv"},  // C:x.nuv is not one of the files
        {"x=\"a b\"", "C:\\Apps\\Z.exe", "x=\"a b\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.arguments, rebuild_arguments(c.line, c.launcher_path, is_file).str()) << c.line;
}

TEST(RebuildArguments, LooksBesideTheLauncherOnly)
{
    // Saying no to each question leaves the arguments alone; what counts is which paths were asked
    // about, and in which order. b and e.nuv2 must not appear.
    std::vector<std::string> asked;
    auto is_file = [&](const std::string& path) {
        asked.push_back(path);
        return false;
    };
    rebuild_arguments("a.nuv b \"c d.nuv\" e.nuv2", "D:\\x\\y\\L.exe", is_file);
    EXPECT_EQ((std::vector<std::string>{"D:\\x\\y\\a.nuv", "D:\\x\\y\\c d.nuv"}), asked);
}

TEST(FolderPrefix, CutsAfterTheLastBackslashOrColon)
{
    EXPECT_EQ("C:\\a\\", folder_prefix("C:\\a\\b.exe"));
    EXPECT_EQ("C:", folder_prefix("C:b.exe"));
    EXPECT_EQ("", folder_prefix("b.exe"));
    // A forward slash does not count as a separator, so this path has no folder part.
    EXPECT_EQ("", folder_prefix("a/b.exe"));
}

}  // namespace
