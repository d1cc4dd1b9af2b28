// The launcher as a user outside the ANSI code page meets it: a copy in a
// folder whose name the code page cannot hold, arguments of any character,
// paths longer than 260 characters, and copies of 8-bit resources that start
// exactly the line they started before.
#include <gtest/gtest.h>

#include "bmp_maker.h"
#include "rig/launcher_rig.h"

#include <cstdio>
#include <vector>

namespace {

std::wstring ansi(const std::string& bytes)
{
    int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), &out[0], n);
    return out;
}

// Where the test shows a line: each unit that is not printable ASCII as \uXXXX.
std::string units(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", unsigned(c));
            out += hex;
        }
    }
    return out;
}

// A copy installed as <folder>\Acme.exe with the Java route of JavaRuntimeDir
// "runtime" and nuv.jar beside it.
class LauncherWide : public ::testing::Test {
protected:
    void SetUp() override { set_vm_exit_code(0); }

    void install_acme(const std::string& folder_path, const char* copy = "tl_acme.exe")
    {
        folder = folder_path;
        ASSERT_TRUE(install(copy, folder + "\\Acme.exe"));
        ASSERT_TRUE(install("vm_standin.exe", javaw()));
        ASSERT_TRUE(write_file(folder + "\\nuv.jar", "jar"));
        ASSERT_TRUE(write_file(folder + "\\Acme.nuv", "nuv"));
    }

    std::string javaw() const { return folder + "\\runtime\\bin\\javaw.exe"; }
    std::wstring wfolder() const { return from_utf8(folder); }

    // The line a javaw.exe at javaw_path gets for the Java route of the copy.
    std::wstring java_line(const std::wstring& javaw_path, const std::wstring& params,
                           const std::wstring& arguments) const
    {
        std::wstring program = javaw_path.find(L' ') != std::wstring::npos ? L"\"" + javaw_path + L"\"" : javaw_path;
        return program + L" -cp \"" + wfolder() + L"\\nuv.jar;" + wfolder() + L"\\lib\\*;" + wfolder() +
               L"\\Acme-lib\\*\" " + params + L" Nuv " + arguments;
    }

    DWORD run(const std::wstring& user_text)
    {
        return run_to_end(folder + "\\Acme.exe", L"\"" + wfolder() + L"\\Acme.exe\" " + user_text);
    }

    std::string folder;
};

// A user whose name Windows-1252 cannot hold.
const char user_name[] = "\xc5\x81ukasz W\xc4\x85s \xe6\x97\xa5\xe6\x9c\xac";  // Łukasz Wąs 日本

struct wide_case {
    const char* name;
    const wchar_t* user_text;
    const wchar_t* arguments;  // after "Nuv"; {} is the quoted Acme.nuv of the copy's folder
    const wchar_t* options;    // before the class path's end: the option section's arguments
};

class LauncherWideLines : public LauncherWide, public ::testing::WithParamInterface<wide_case> {};

TEST_P(LauncherWideLines, ReachTheVmUnitForUnit)
{
    temp_folder users(user_name, "C:\\users");
    install_acme(users.path() + "\\AppData\\Local\\Acme");
    const wide_case& c = GetParam();
    EXPECT_EQ(0u, run(c.user_text));
    vm_record record = read_vm_record(from_utf8(javaw()));
    ASSERT_TRUE(record.found) << "javaw.exe did not run";
    std::wstring nuv = L"\"" + wfolder() + L"\\Acme.nuv\"";
    std::wstring arguments = c.arguments;
    for (size_t at; (at = arguments.find(L"{}")) != std::wstring::npos;)
        arguments.replace(at, 2, nuv);
    std::wstring expected = java_line(from_utf8(javaw()), c.options, arguments);
    EXPECT_EQ(units(expected), units(record.wide_command_line));
    EXPECT_TRUE(expected == record.wide_command_line);
    EXPECT_EQ(javaw(), record.program);
}

INSTANTIATE_TEST_SUITE_P(Lines, LauncherWideLines, ::testing::Values(
    wide_case{"NoArguments", L"", L"{}", L""},
    wide_case{"LatinAndEuro", L"\u00e9 \u20ac \u0141", L"{} \u00e9 \u20ac \u0141", L""},
    wide_case{"Japanese", L"\u65e5\u672c\u8a9e", L"{} \u65e5\u672c\u8a9e", L""},
    wide_case{"OutsideTheBmp", L"\U0001F600 x\U0001F680y", L"{} \U0001F600 x\U0001F680y", L""},
    wide_case{"QuotedNameWithSpaces", L"\"C:\\Dok\u00fcmente\\\u65e5 \u00e9\u20ac.txt\" a",
              L"{} \"C:\\Dok\u00fcmente\\\u65e5 \u00e9\u20ac.txt\" a", L""},
    // The option section comes before the launch line, and so before Nuv's
    // first argument.
    wide_case{"OptionSection", L"-+ -Dname=\u0141ukasz\u65e5\U0001F600 '-Dq=\u20ac \u00e9' -- \u00e9",
              L"-Dname=\u0141ukasz\u65e5\U0001F600 '-Dq=\u20ac \u00e9' {} \u00e9", L""},
    // A .nuv file named by the user, in the copy's folder.
    wide_case{"NuvFileOfTheUser", L"Acme.nuv \u00e9", L"{} {} \u00e9", L""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LauncherWide, LoneSurrogatesPassUnchanged)
{
    temp_folder users(user_name, "C:\\users");
    install_acme(users.path() + "\\Acme");
    EXPECT_EQ(0u, run(L"\xd800 a\xdc00"));
    vm_record record = read_vm_record(from_utf8(javaw()));
    ASSERT_TRUE(record.found);
    EXPECT_EQ(units(java_line(from_utf8(javaw()), L"", L"\"" + wfolder() + L"\\Acme.nuv\" \xd800 a\xdc00")),
              units(record.wide_command_line));
}

TEST_F(LauncherWide, NativeVmInAWideFolder)
{
    temp_folder users(user_name, "C:\\users");
    folder = users.path() + "\\Acme";
    ASSERT_TRUE(install("tl_zorbit.exe", folder + "\\Acme.exe"));
    ASSERT_TRUE(install("vm_standin.exe", folder + "\\nuvw.exe"));
    EXPECT_EQ(0u, run(L"\u65e5"));
    vm_record record = read_vm_record(from_utf8(folder + "\\nuvw.exe"));
    ASSERT_TRUE(record.found) << "nuvw.exe did not run";
    EXPECT_EQ(units(L"\"" + wfolder() + L"\\nuvw.exe\" Zorbit.nuv \u65e5"), units(record.wide_command_line));
}

// Resources are 8-bit text of the ANSI code page: a copy holding bytes
// 0x80-0xFF starts exactly the 8-bit line it started before, when
// CreateProcessA decoded it.
TEST_F(LauncherWide, EightBitResourcesStartTheLineOfBefore)
{
    temp_folder top;
    install_acme(top.path(), "tailored_bare.exe");
    std::string copy = folder + "\\Acme.exe";
    std::string launch_line = "Caf\xe9\x80\x9f\xff.nuv -x\xa4";
    ASSERT_TRUE(add_resource(copy, "Text", "LAUNCHLINE", launch_line));
    ASSERT_TRUE(add_resource(copy, "Text", "CONFIG",
                             "UseJavaVM=true|JavaRuntimeDir=r\xe9\x80|JavaVMParameters=-Dv=\xe9\x80\xff\x8a"));
    std::string javaw_8bit = folder + "\\r" + to_utf8(ansi("\xe9\x80")) + "\\bin\\javaw.exe";
    ASSERT_TRUE(install("vm_standin.exe", javaw_8bit));
    EXPECT_EQ(0u, run(L"\u00e9\u00ff"));
    vm_record record = read_vm_record(from_utf8(javaw_8bit));
    ASSERT_TRUE(record.found) << "the runtime of JavaRuntimeDir did not run";
    std::string before = folder + "\\r\xe9\x80\\bin\\javaw.exe -cp \"" + folder + "\\nuv.jar;" + folder +
                         "\\lib\\*;" + folder + "\\Acme-lib\\*\" -Dv=\xe9\x80\xff\x8a Nuv Caf\xe9\x80\x9f\xff.nuv -x\xa4 \xe9\xff";
    EXPECT_EQ(before, record.command_line);
    EXPECT_EQ(units(ansi(before)), units(record.wide_command_line));
}

// Wine cannot start a program whose own path is longer than 259 characters,
// so the copy lies just short of that; what it builds from its folder is longer.
TEST_F(LauncherWide, PathsLongerThan260Characters)
{
    temp_folder top;
    std::string deep = top.path() + "\\" + std::string(150 - top.path().size(), 'd');
    install_acme(deep);
    std::string sub = std::string(120, 's') + "\\" + std::string(40, 'n') + " \u00e9.nuv";
    std::string nuv = deep + "\\" + sub;
    ASSERT_GT(nuv.size(), 300u);
    ASSERT_TRUE(write_file(nuv, "nuv"));
    EXPECT_EQ(0u, run(L"\"" + from_utf8(sub) + L"\""));
    vm_record record = read_vm_record(from_utf8(javaw()));
    ASSERT_TRUE(record.found);
    std::wstring expected = java_line(from_utf8(javaw()), L"", L"\"" + wfolder() + L"\\Acme.nuv\" \"" +
                                                                  from_utf8(nuv) + L"\"");
    EXPECT_GT(expected.find(L" Nuv "), 400u);  // the class path alone is longer than 260
    EXPECT_EQ(units(expected), units(record.wide_command_line));
}

// nuv-tailor explain tells the same wide facts: its text to a file in UTF-8,
// its JSON in ASCII with \u escapes of the UTF-16 units.
std::string explain_output(const std::vector<std::wstring>& args, const std::string& out_file)
{
    std::wstring line = L"\"" + from_utf8(NUV_TAILOR_EXE) + L"\"";
    for (const auto& a : args)
        line += L" \"" + a + L"\"";
    run_to_file(from_utf8(NUV_TAILOR_EXE), line, out_file);
    return file_bytes(out_file);
}

TEST_F(LauncherWide, ExplainTellsTheWideFacts)
{
    temp_folder users(user_name, "C:\\users");
    install_acme(users.path() + "\\Acme");
    std::string copy = folder + "\\Acme.exe";
    ASSERT_TRUE(add_resource(copy, "Text", "CONFIG",
                             "UseJavaVM=true|JavaRuntimeDir=runtime|JavaVMParameters=-Dc=\x80|"
                             "SplashScreenTitle=Caf\xe9|SplashScreen=8x6;TINY"));
    ASSERT_TRUE(add_resource(copy, "SplashScreen", "TINY", make_bmp(bmp_spec())));
    temp_folder out;
    std::string json = explain_output({L"explain", L"--json", from_utf8(copy), L"\u00e9", L"\U0001F600"}, out / "explain.json");
    for (unsigned char c : json)
        ASSERT_LT(c, 0x80u) << json;
    for (const char* escaped : {"\\u0141ukasz W\\u0105s \\u65e5\\u672c", "-Dc=\\u20ac", "\\u00e9\\\" \\\"\\ud83d\\ude00",
                                "{\"key\": \"JavaVMParameters\", \"value\": \"-Dc=\\u20ac\"}",
                                "\"shown\": true, \"title\": \"Caf\\u00e9\""})
        EXPECT_NE(std::string::npos, json.find(escaped)) << escaped << " in\n" << json;

    std::string text = explain_output({L"explain", from_utf8(copy), L"\u00e9"}, out / "explain.txt");
    EXPECT_NE(std::string::npos, text.find("start program: " + javaw() + "\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("config: JavaVMParameters=-Dc=\xe2\x82\xac\r\n")) << text;
}

TEST(LauncherManifest, DeclaresLongPathAware)
{
    temp_folder top;
    std::string copy = top / "Acme.exe";
    ASSERT_TRUE(install("tl_acme.exe", copy));
    std::wstring path = from_utf8(copy);
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE context = CreateActCtxW(&request);
    ASSERT_NE(INVALID_HANDLE_VALUE, context) << "error " << GetLastError();
    wchar_t setting[32] = {};
    SIZE_T written = 0;
    EXPECT_TRUE(QueryActCtxSettingsW(0, context, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                                     L"longPathAware", setting, 32, &written));
    EXPECT_EQ(std::wstring(L"true"), setting);
    ReleaseActCtx(context);
}

}  // namespace
