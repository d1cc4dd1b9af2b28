// The options file's text, its lines, their quoting, and the variables.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <map>

#include "vm_options.h"

namespace {

// A UTF-16 mark decides first; otherwise the bytes must be valid UTF-8 from end to end, or all of
// them are read in the ANSI code page, a UTF-8 mark included.
TEST(VmOptionsText, Utf8WithOrWithoutMarkElseTheAnsiCodePage)
{
    // Byte strings with zeros inside carry an explicit length, since the literal alone would end
    // at the first zero. In the 14-byte case 3D D8 00 DE is the surrogate pair D83D DE00, which is
    // U+1F600.
    struct {
        const char* name;
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"empty", "", L""},
        {"ascii", "-Xmx1g", L"-Xmx1g"},
        {"mark only", "\xEF\xBB\xBF", L""},
        {"mark dropped", "\xEF\xBB\xBF-Da=\xC3\xA9", L"-Da=\u00e9"},
        {"mark not at the start stays", "-Da\xEF\xBB\xBF", L"-Da\ufeff"},
        {"three and four bytes", "\xE2\x82\xAC \xF0\x9F\x98\x80", L"\u20ac \U0001F600"},
        {"not UTF-8: ANSI", "-Duser=Andr\xE9 \x80", L"-Duser=Andr\u00e9 \u20ac"},
        // One bad sequence makes the whole file ANSI text, the good UTF-8 too.
        {"mixed: ANSI", "\xC3\xA9 \xE9", L"\u00c3\u00a9 \u00e9"},
        {"overlong: ANSI", "\xC0\xAF", L"\u00c0\u00af"},
        {"overlong of three bytes: ANSI", "\xE0\x80\xAF", L"\u00e0\u20ac\u00af"},
        {"cut short: ANSI", "a\xC3", L"a\u00c3"},
        {"surrogate: ANSI", "\xED\xA0\x80", L"\u00ed\u00a0\u20ac"},
        {"past U+10FFFF: ANSI", "\xF4\x90\x80\x80", L"\u00f4\u0090\u20ac\u20ac"},
        {"mark, then not UTF-8", "\xEF\xBB\xBF\xE9", L"\u00ef\u00bb\u00bf\u00e9"},
        {"UTF-16 with its mark", std::string("\xFF\xFE-\0\x41\x01\r\0\n\0\x3D\xD8\x00\xDE", 14), L"-\u0141\r\n\U0001F600"},
        {"UTF-16, big end first", std::string("\xFE\xFF\0-\x01\x41", 6), L"-\u0141"},
        {"UTF-16, an odd byte at the end dropped", std::string("\xFF\xFE-\0x", 5), L"-"},
    };
    // Other code pages map the high bytes differently: 0x80 is the euro sign in 1252. The check
    // stops the test with a clear reason instead of a row of puzzling mismatches.
    ASSERT_EQ(1252u, GetACP()) << "the ANSI cases are written for code page 1252";
    for (const auto& c : cases)
        EXPECT_EQ(c.text, vm_options_text(c.bytes)) << c.name;
}

// A line ends at LF, and the CR before it goes with the trimming, whereas a CR between other
// characters stays. A # makes a comment only as the first character that is not a blank.
TEST(VmOptionLines, OneOptionALineTrimmedWithoutBlanksAndComments)
{
    using lines = std::vector<std::wstring>;
    struct {
        const char* name;
        std::wstring text;
        lines options;
    } cases[] = {
        {"empty", L"", {}},
        {"blank lines only", L"\n \r\n\t\n", {}},
        {"LF", L"-Xmx1g\n-Da=b\n", {L"-Xmx1g", L"-Da=b"}},
        {"CRLF, no break at the end", L"-Xmx1g\r\n-Da=b", {L"-Xmx1g", L"-Da=b"}},
        {"trimmed, inner blanks kept", L" \t-Da=b c \t\r\n", {L"-Da=b c"}},
        {"comments", L"# heap\n  # indented\n-Xmx1g # not a comment\n", {L"-Xmx1g # not a comment"}},
        {"a CR inside a line stays", L"-Da=\rb\n", {L"-Da=\rb"}},
        {"file order kept", L"-Xmx1g\n\n-Xmx2g\n", {L"-Xmx1g", L"-Xmx2g"}},
    };
    // Compares whole vectors, so order and repeats count: -Xmx1g followed by -Xmx2g must come back
    // as both, in that order.
    for (const auto& c : cases)
        EXPECT_EQ(c.options, vm_option_lines(c.text)) << c.name;
}

// Each quoted option, after a program name, is the one argument
// CommandLineToArgvW gives back.
TEST(QuotedVmOption, OneArgumentAsTheCRuntimeReadsIt)
{
    struct {
        std::wstring option, quoted;
    } cases[] = {
        {L"-Xmx1g", L"-Xmx1g"},
        {L"C:\\a\\", L"C:\\a\\"},  // no blank or quote: verbatim, backslashes too
        {L"-Dhome=C:\\Program Files\\Acme", L"\"-Dhome=C:\\Program Files\\Acme\""},
        {L"-Dtab=a\tb", L"\"-Dtab=a\tb\""},
        {L"-Dq=say \"hi\"", L"\"-Dq=say \\\"hi\\\"\""},
        {L"-Dq=\"", L"\"-Dq=\\\"\""},
        {L"-Dp=C:\\a b\\", L"\"-Dp=C:\\a b\\\\\""},      // a trailing backslash before the closing quote
        {L"-Dp=a\\\"b", L"\"-Dp=a\\\\\\\"b\""},          // a backslash before a quote
        {L"-Dp=a\\\\ b", L"\"-Dp=a\\\\ b\""},            // backslashes before no quote stay
        {L"-Dname=\u0141ukasz \u65e5\u672c", L"\"-Dname=\u0141ukasz \u65e5\u672c\""},
    };
    for (const auto& c : cases) {
        std::wstring quoted = quoted_vm_option(c.option);
        EXPECT_EQ(c.quoted, quoted) << c.option;
        // The word after the option shows whether the quoting closes: with the closing quote
        // escaped, Nuv would run into the option and the count would not be 3.
        std::wstring line = L"javaw.exe " + quoted + L" Nuv";
        int count = 0;
        LPWSTR* args = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(nullptr, args);
        // Also guards the reads of args[1] and args[2] below.
        ASSERT_EQ(3, count) << line;
        EXPECT_EQ(c.option, std::wstring(args[1])) << line;
        EXPECT_EQ(L"Nuv", std::wstring(args[2])) << line;
        // CommandLineToArgvW returns the array and its strings in one block, which the caller
        // frees with LocalFree once the strings have been compared.
        LocalFree(args);
    }
}

// The environment also defines EXEDIR and EXEFILE, with other values, to show that the launcher's
// own folder and file win over variables of the same names.
TEST(ExpandVariables, FolderFileEnvironmentAndWhatStaysAsWritten)
{
    // Keys upper case: the lookup matches without regard to case, as Windows does.
    std::map<std::wstring, std::wstring> environment = {
        {L"PROXY", L"proxy.example:8080"},
        {L"EMPTY", L""},
        {L"EXEDIR", L"from the environment"},
        {L"EXEFILE", L"from the environment"},
        {L"USERNAME", L"\u0141ukasz W\u0105s \u65e5\u672c \U0001F600"},
        {L"A B", L"spaced"},
    };
    variable_values values;
    values.exe_dir = L"C:\\Program Files\\Acme";
    values.exe_file = L"C:\\Program Files\\Acme\\Acme.exe";
    // Returns false for an unset name and true for a set one, even when its value is empty. That
    // is why %EMPTY% vanishes without being listed as unset. The map is captured by reference, so
    // the entry added after the loop is seen too.
    values.environment = [&](const std::wstring& name, std::wstring* value) {
        std::wstring key;
        // Folds only a to z, which is enough for the names looked up here.
        for (wchar_t c : name)
            key += (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c;
        auto found = environment.find(key);
        if (found == environment.end())
            return false;
        *value = found->second;
        return true;
    };
    using names = std::vector<std::wstring>;
    // Unset names are listed as written and in the order met. In %a%%b% the scan resumes after the
    // first name's closing %, so the middle pair is not read as an escaped percent. In %%%EXEDIR%
    // the first two give one % and the third opens the name. In a%b=c%EXEDIR% the first % opens no
    // name, yet the variable after it is still expanded.
    struct {
        std::wstring text, expanded;
        names unset;
    } cases[] = {
        {L"-Xmx1g", L"-Xmx1g", {}},
        {L"-Dapp.home=%EXEDIR%", L"-Dapp.home=C:\\Program Files\\Acme", {}},
        {L"-Dapp.home=%exeDir%\\lib", L"-Dapp.home=C:\\Program Files\\Acme\\lib", {}},
        {L"-Dself=%EXEFILE%", L"-Dself=C:\\Program Files\\Acme\\Acme.exe", {}},
        {L"-Dhttp.proxy=%proxy%", L"-Dhttp.proxy=proxy.example:8080", {}},
        {L"-De=[%EMPTY%]", L"-De=[]", {}},
        {L"-Duser=%UserName%", L"-Duser=\u0141ukasz W\u0105s \u65e5\u672c \U0001F600", {}},
        {L"-Dx=%A B%", L"-Dx=spaced", {}},
        // Unset: as written, and the scan goes on after its closing %.
        {L"-Dx=%NOT_SET%", L"-Dx=%NOT_SET%", {L"NOT_SET"}},
        {L"%NOT_SET%PROXY%", L"%NOT_SET%PROXY%", {L"NOT_SET"}},
        {L"%NOT_SET%%PROXY%", L"%NOT_SET%proxy.example:8080", {L"NOT_SET"}},
        {L"%a%%b%", L"%a%%b%", {L"a", L"b"}},
        {L"-Dratio=50%%", L"-Dratio=50%", {}},
        {L"%%EXEDIR%%", L"%EXEDIR%", {}},
        {L"%%%EXEDIR%", L"%C:\\Program Files\\Acme", {}},
        // A % that opens no name stays.
        {L"-Dratio=50%", L"-Dratio=50%", {}},
        {L"%", L"%", {}},
        {L"a%b=c%EXEDIR%", L"a%b=cC:\\Program Files\\Acme", {}},
        {L"-Da=%EXEDIR", L"-Da=%EXEDIR", {}},
        {L"%EXE%%EXEDIRS%", L"%EXE%%EXEDIRS%", {L"EXE", L"EXEDIRS"}},
    };
    for (const auto& c : cases) {
        // A fresh list for each case, so names from an earlier one cannot slip into the
        // comparison.
        names unset;
        EXPECT_EQ(c.expanded, expand_variables(c.text, values, &unset)) << c.text;
        EXPECT_EQ(c.unset, unset) << c.text;
    }
    // An expansion is not scanned again.
    environment[L"LOOP"] = L"%EXEDIR%";
    names unset;
    // The value of LOOP is itself %EXEDIR%. It must come out as that text, not as the folder, and
    // the empty list shows that it was not taken for an unset name either.
    EXPECT_EQ(L"-Dl=%EXEDIR%", expand_variables(L"-Dl=%loop%", values, &unset));
    EXPECT_TRUE(unset.empty());
}

}  // namespace
