// The launcher started as a user starts it, with the native VM beside it:
// what the VM is started with, which VM, and the exit code passed back.
#include <gtest/gtest.h>

#include "rig/launcher_rig.h"

#include <cstdio>
#include <cstring>

namespace {

class LauncherStart : public ::testing::Test {
protected:
    // Exit code 0 is what the EXPECT_EQ(0u, run(...)) checks count on. LauncherExitCode sets its
    // own code afterwards.
    void SetUp() override { set_vm_exit_code(0); }

    // Installs a tailored copy as Zorbit.exe with nuvw.exe beside it.
    void install_launcher(const char* copy = "tl_zorbit.exe")
    {
        // ASSERT_TRUE returns only from this helper, not from the calling test; the failure is
        // recorded and the test goes on.
        ASSERT_TRUE(install(copy, launcher));
        ASSERT_TRUE(install("vm_standin.exe", nuvw));
    }

    // Starts the launcher with its quoted path and then the user's text.
    DWORD run(const std::wstring& user_text)
    {
        // The blank after the closing quote is there even when user_text is empty, so run(L"")
        // passes a line that ends in a space.
        return run_exact(L"\"" + wide(launcher) + L"\" " + user_text);
    }
    // Takes the whole line, program name included. The file to start is given apart from it, so
    // the line's first word need not be the launcher's path.
    DWORD run_exact(const std::wstring& command_line) { return run_to_end(launcher, command_line); }

    // The command line nuvw.exe was started with.
    std::string vm_line()
    {
        // EXPECT_TRUE rather than ASSERT_TRUE, because ASSERT macros need a function returning
        // void.
        vm_record record = read_vm_record(nuvw);
        EXPECT_TRUE(record.found) << "nuvw.exe did not run";
        return record.command_line;
    }
    // Expects the VM's path without quotes, which holds while the folder's path has no space;
    // PathsWithSpacesAreQuoted covers the other form.
    std::string vm_line_for(const std::string& arguments) { return nuvw + " " + arguments; }

    // Must stay declared before launcher and nuvw: members are initialised in order of
    // declaration, and both paths are built from it.
    temp_folder folder;
    // Can be changed by a test, but only before install_launcher, which copies to this path; run
    // also starts whatever it names.
    std::string launcher = folder / "Zorbit.exe";
    std::string nuvw = folder / "nuvw.exe";
};

struct merge_case {
    const char* name;
    const wchar_t* user_text;
    const char* arguments;  // what follows the VM's path
};

class LauncherMerge : public LauncherStart, public ::testing::WithParamInterface<merge_case> {};

// Each case runs against the same copy, whose launch line amounts to Zorbit.nuv, as the case
// without arguments shows.
TEST_P(LauncherMerge, StartsTheVmWithTheMergedArguments)
{
    install_launcher();
    EXPECT_EQ(0u, run(GetParam().user_text));
    EXPECT_EQ(vm_line_for(GetParam().arguments), vm_line());
}

// Words between a leading -+ and a separate -- go before Zorbit.nuv, the rest after it: "-+ -x -y
// -- a b" gives "-x -y Zorbit.nuv a b". With no end marker, every word counts as an option, and a
// -+ with nothing behind it is passed on as an ordinary argument. Blanks between words shrink to
// one space, but those inside quotes stay. An unclosed quote that starts a word is closed; one
// inside a word, as in x="a b, is left open.
INSTANTIATE_TEST_SUITE_P(Lines, LauncherMerge, ::testing::Values(
    merge_case{"NoArguments", L"", "Zorbit.nuv"},
    merge_case{"PlainArguments", L"a b", "Zorbit.nuv a b"},
    merge_case{"OptionSection", L"-+ -x -y -- a b", "-x -y Zorbit.nuv a b"},
    merge_case{"DashDashWordIsNoEnd", L"-+ -a --b c", "-a --b c Zorbit.nuv"},
    merge_case{"EndMarkerLast", L"-+ -a --", "-a Zorbit.nuv"},
    merge_case{"MarkerAlone", L"-+", "Zorbit.nuv -+"},
    merge_case{"SlashMarkers", L"/+ -x /- a", "-x Zorbit.nuv a"},
    merge_case{"QuotedOptions", L"-+ \"-Dp=a b\" -Dq='c -- d' -- e", "\"-Dp=a b\" -Dq='c -- d' Zorbit.nuv e"},
    merge_case{"TabsAndQuotes", L"a\t\"b c\"   'd'", "Zorbit.nuv a \"b c\" 'd'"},
    merge_case{"ArgumentAfterClosingQuote", L"\"a\"b", "Zorbit.nuv \"a\" b"},
    merge_case{"UnclosedQuote", L"a \"b c", "Zorbit.nuv a \"b c\""},
    merge_case{"UnclosedInnerQuote", L"x=\"a b", "Zorbit.nuv x=\"a b"},
    // Characters of the ANSI code page reach the VM's 8-bit line as before
    // (wide_test.cpp has the rest, unit for unit).
    merge_case{"Latin1Characters", L"\u00e9\u00a0\u00ff", "Zorbit.nuv \xe9\xa0\xff"}),
    [](const auto& info) { return std::string(info.param.name); });

// The program name here is prog"ram x"z, since the space inside the quotes does not end it. Were
// it cut there, x"z would become the first user word and -+ would no longer lead the line.
TEST_F(LauncherStart, ProgramNameEndsAtASpaceOutsideQuotes)
{
    install_launcher();
    EXPECT_EQ(0u, run_exact(L"prog\"ram x\"z  -+ -v -- a"));
    EXPECT_EQ(vm_line_for("-v Zorbit.nuv a"), vm_line());
}

TEST_F(LauncherStart, UnquotedProgramName)
{
    install_launcher();
    EXPECT_EQ(0u, run_exact(wide(launcher) + L" a"));
    EXPECT_EQ(vm_line_for("Zorbit.nuv a"), vm_line());
}

// Forty words of 12 characters with 39 spaces between them make 519 characters, and all of them
// must arrive unchanged and in order.
TEST_F(LauncherStart, LongLineMergesWithoutLoss)
{
    install_launcher();
    std::string arguments;
    for (int i = 0; i < 40; ++i)
        arguments += (i ? " argument-" : "argument-") + std::to_string(100 + i);
    // Keeps the test meaningful if the loop is changed: a shorter line would no longer show that
    // lengths above 256 work.
    ASSERT_GT(arguments.size(), 256u);
    EXPECT_EQ(0u, run(wide(arguments)));
    EXPECT_EQ(vm_line_for("Zorbit.nuv " + arguments), vm_line());
}

// The tests that expect a bare Zorbit.nuv make no such file; its presence is the only difference
// here. The full path comes quoted even without a space in it.
TEST_F(LauncherStart, ApplicationBesideTheLauncherBecomesItsFullPath)
{
    install_launcher();
    ASSERT_TRUE(write_file(folder / "Zorbit.nuv", "app"));
    EXPECT_EQ(0u, run(L""));
    // The / binds tighter than +, so the path is joined first and the quotes are then put around
    // it.
    EXPECT_EQ(vm_line_for("\"" + folder / "Zorbit.nuv" + "\""), vm_line());
}

// A file or folder to create, what the user types and what should reach the VM. Zorbit.nuv itself
// is not created, so it stays a bare name in the expected line.
struct resolve_case {
    const char* name;
    const char* existing;  // a file made beside the launcher
    const wchar_t* user_text;
    const char* argument;  // what follows Zorbit.nuv; "*" stands for the folder
};

class LauncherResolve : public LauncherStart, public ::testing::WithParamInterface<resolve_case> {};

TEST_P(LauncherResolve, ResolvesOnlyExistingNuvFiles)
{
    install_launcher();
    std::string existing = GetParam().existing;
    // A trailing backslash in the case asks for a folder instead of a file and is cut off before
    // creating it. back() needs a non-empty string, so a case must name something.
    if (existing.back() == '\\')
        ASSERT_TRUE(make_folders(folder / existing.substr(0, existing.size() - 1)));
    else
        ASSERT_TRUE(write_file(folder / existing, "app"));
    EXPECT_EQ(0u, run(GetParam().user_text));
    std::string argument = GetParam().argument;
    // The temporary folder is known only at run time, so the table writes * for it: "*\my
    // file.nuv" becomes the quoted full path. Only the first * is replaced.
    size_t star = argument.find('*');
    if (star != std::string::npos)
        argument.replace(star, 1, folder.path());
    EXPECT_EQ(vm_line_for("Zorbit.nuv " + argument), vm_line());
}

// A resolved name loses the user's quotes and gets double ones, so 'Other.nuv' arrives as a
// double-quoted full path. A missing file keeps its quotes as typed. The last three cases do exist
// on disk and still stay unresolved: an upper-case extension, a name that is only the extension,
// and a folder.
INSTANTIATE_TEST_SUITE_P(Files, LauncherResolve, ::testing::Values(
    resolve_case{"QuotedNameWithSpace", "my file.nuv", L"\"my file.nuv\"", "\"*\\my file.nuv\""},
    resolve_case{"SingleQuoted", "Other.nuv", L"'Other.nuv' -x", "\"*\\Other.nuv\" -x"},
    resolve_case{"MissingKeepsDoubleQuotes", "Other.nuv", L"\"my file.nuv\"", "\"my file.nuv\""},
    resolve_case{"MissingKeepsSingleQuotes", "Other.nuv", L"'Missing.nuv'", "'Missing.nuv'"},
    resolve_case{"UpperCaseExtension", "Other.NUV", L"Other.NUV", "Other.NUV"},
    resolve_case{"ExtensionAlone", ".nuv", L".nuv", ".nuv"},
    resolve_case{"Folder", "Folder.nuv\\", L"Folder.nuv", "Folder.nuv"}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected line is the same as for the one-line copy: nothing from a further line may show up
// among the VM's arguments.
TEST_F(LauncherStart, OnlyTheFirstLineOfTheLaunchLineCounts)
{
    install_launcher("tl_two_lines.exe");
    EXPECT_EQ(0u, run(L"a"));
    EXPECT_EQ(vm_line_for("Zorbit.nuv a"), vm_line());
}

// This launch line has an argument of its own. The user's options go before the application, while
// -v stays behind it and ahead of the user's a.
TEST_F(LauncherStart, CommandLineResourceIsALaunchLine)
{
    install_launcher("tl_command_line.exe");
    EXPECT_EQ(0u, run(L"-+ -y -- a"));
    EXPECT_EQ(vm_line_for("-y Zorbit.nuv -v a"), vm_line());
}

// A copy to start from, one text resource to add to it, and the arguments the VM should then get
// for the user's a.
struct resource_case {
    const char* name;
    const char* copy;
    const char* type;  // of the resource added to the copy
    const char* resource;
    const char* text;
    const char* arguments;
};

class LauncherResource : public LauncherStart, public ::testing::WithParamInterface<resource_case> {};

TEST_P(LauncherResource, FindsTheLaunchLine)
{
    const resource_case& c = GetParam();
    install_launcher(c.copy);
    // Has to follow install_launcher, which creates the file being changed, and precede the run
    // that reads the resource.
    ASSERT_TRUE(add_resource(launcher, c.type, c.resource, c.text));
    EXPECT_EQ(0u, run(L"a"));
    EXPECT_EQ(vm_line_for(c.arguments), vm_line());
}

// In the first case the copy already has a command line resource, and the added Other.nuv must not
// displace it. The second adds its resource in upper case to a copy that otherwise has no launch
// line, so the result can only come from the added one.
INSTANTIATE_TEST_SUITE_P(Resources, LauncherResource, ::testing::Values(
    resource_case{"CommandLineBeforeLaunchLine", "tl_command_line.exe", "Text", "LaunchLine",
                  "Other.nuv", "Zorbit.nuv -v a"},
    resource_case{"NamesInAnyCase", "tailored_bare.exe", "TEXT", "LAUNCHLINE", "Other.nuv -w",
                  "Other.nuv -w a"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no launch line there is nothing to merge into: -+ and -- lose their meaning and reach the
// VM as typed, single quotes included.
TEST_F(LauncherStart, WithoutLaunchLineTheUsersArgumentsAreAll)
{
    install_launcher("tailored_bare.exe");
    EXPECT_EQ(0u, run(L"-+ -x -- 'a b'"));
    EXPECT_EQ(vm_line_for("-+ -x -- 'a b'"), vm_line());
}

// Blanks alone count as no arguments, and the VM's line then ends with its path, without a
// trailing space.
TEST_F(LauncherStart, EmptyArgumentsLeaveTheVmPathAlone)
{
    install_launcher("tailored_bare.exe");
    EXPECT_EQ(0u, run(L"  "));
    EXPECT_EQ(nuvw, vm_line());
}

// Both programs are present, so the missing record of nuv.exe shows that it was not started as
// well.
TEST_F(LauncherStart, NuvwIsPreferredToNuv)
{
    install_launcher();
    ASSERT_TRUE(install("vm_standin.exe", folder / "nuv.exe"));
    EXPECT_EQ(0u, run(L"a"));
    EXPECT_EQ(nuvw, read_vm_record(nuvw).program);
    EXPECT_FALSE(read_vm_record(folder / "nuv.exe").found);
}

// Installs by hand because install_launcher would also put nuvw.exe in the folder.
TEST_F(LauncherStart, NuvServesWithoutNuvw)
{
    ASSERT_TRUE(install("tl_zorbit.exe", launcher));
    std::string nuv = folder / "nuv.exe";
    ASSERT_TRUE(install("vm_standin.exe", nuv));
    EXPECT_EQ(0u, run(L"a"));
    vm_record record = read_vm_record(nuv);
    ASSERT_TRUE(record.found);
    EXPECT_EQ(nuv, record.program);
    EXPECT_EQ(nuv + " Zorbit.nuv a", record.command_line);
}

// Outside the fixture because it needs a folder with a space in its name, so it also sets the exit
// code itself.
TEST(LauncherStartSpaced, PathsWithSpacesAreQuoted)
{
    temp_folder folder("nuv launch");
    std::string launcher = folder / "Zorbit.exe";
    ASSERT_TRUE(install("tl_zorbit.exe", launcher));
    ASSERT_TRUE(install("vm_standin.exe", folder / "nuvw.exe"));
    ASSERT_TRUE(write_file(folder / "Zorbit.nuv", "app"));
    set_vm_exit_code(0);
    EXPECT_EQ(0u, run_to_end(launcher, L"\"" + wide(launcher) + L"\""));
    EXPECT_EQ("\"" + folder / "nuvw.exe" + "\" \"" + folder / "Zorbit.nuv" + "\"",
              read_vm_record(folder / "nuvw.exe").command_line);
}

// The parameter is the exit code the VM ends with and the launcher must return.
class LauncherExitCode : public LauncherStart, public ::testing::WithParamInterface<DWORD> {};

TEST_P(LauncherExitCode, IsTheVmsExitCode)
{
    install_launcher();
    set_vm_exit_code(GetParam());
    EXPECT_EQ(GetParam(), run(L"a"));
    // Needed above all for code 0, which alone would not prove that the VM had run.
    EXPECT_TRUE(read_vm_record(nuvw).found);
}

// Values above 255 show that the code is not cut to a byte: 256 would turn into 0 and 0xFFFFFFFF
// into 255.
INSTANTIATE_TEST_SUITE_P(Codes, LauncherExitCode,
                         ::testing::Values(0u, 3u, 255u, 256u, 0xFFFFFFFFu, 0xC0000005u),
                         [](const auto& info) { return "Code" + std::to_string(info.param); });

}  // namespace

// The launcher's manifest says it runs as its invoker: a copy whose name
// Windows would take for an installer's starts its VM like any other.
TEST_F(LauncherStart, CopyNamedLikeAnInstallerStartsItsVm)
{
    // Set before install_launcher, so that the copy is made under this name; nuvw keeps its path.
    launcher = folder / "setup.exe";
    install_launcher();
    EXPECT_EQ(0u, run(L"a"));
    EXPECT_EQ(vm_line_for("Zorbit.nuv a"), vm_line());
}

// The copy's manifest as Windows' own parser reads it (Wine starts a program
// whatever its manifest holds, so starting shows nothing of it): the run
// level, DPI awareness and supported systems; one broken in place is refused.
TEST_F(LauncherStart, ManifestReadsBackThroughAnActivationContext)
{
    install_launcher();
    // The request holds only a pointer to this text and is used again at the end, so the string
    // must live as long as the request.
    std::wstring path = wide(launcher);
    ACTCTXW request{};
    request.cbSize = sizeof request;
    // Without this flag CreateActCtxW ignores lpResourceName.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE context = CreateActCtxW(&request);
    // CreateActCtxW reports failure with INVALID_HANDLE_VALUE, so a test against null would miss
    // it.
    ASSERT_NE(INVALID_HANDLE_VALUE, context) << "error " << GetLastError();

    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
    SIZE_T written = 0;
    ASSERT_TRUE(QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &level, sizeof level,
                             &written));
    EXPECT_EQ(ACTCTX_RUN_LEVEL_AS_INVOKER, level.RunLevel);
    EXPECT_EQ(0u, level.UiAccess);

    wchar_t setting[32] = {};
    // The buffer size is counted in characters here, not in bytes as in the QueryActCtxW calls.
    EXPECT_TRUE(QueryActCtxSettingsW(0, context, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings",
                                     L"dpiAware", setting, 32, &written));
    EXPECT_EQ(std::wstring(L"true"), setting);

    // Elements of 20 bytes after a 4-byte count, or (since Windows 10, and in
    // Wine) of 32 after 8, with the highest version tested.
    char compatibility[8 + 8 * 32] = {};
    ASSERT_TRUE(QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext, compatibility,
                             sizeof compatibility, &written));
    DWORD count = *reinterpret_cast<DWORD*>(compatibility);
    // The size returned tells the layouts apart: four systems take 8 + 32 * 4 = 136 bytes in the
    // wide form and 4 + 20 * 4 = 84 in the narrow one.
    bool wide_elements = written == 8 + 32 * SIZE_T(count);
    std::vector<std::string> systems;
    // The limit of 8 keeps reads inside the buffer, which has room for eight wide elements,
    // whatever count says.
    for (DWORD i = 0; i < count && i < 8; ++i) {
        GUID id;
        // The GUID is at the start of an element in both layouts, so only the offset differs.
        std::memcpy(&id, compatibility + (wide_elements ? 8 + 32 * i : 4 + 20 * i), sizeof id);
        char text[40];
        // The first three GUID fields are enough to tell the systems apart.
        std::snprintf(text, sizeof text, "%08lx-%04x-%04x", static_cast<unsigned long>(id.Data1), id.Data2, id.Data3);
        systems.push_back(text);
    }
    // Windows 7, 8, 8.1 and 10/11.
    EXPECT_EQ((std::vector<std::string>{"35138b9a-5d96-4fbd", "4a2f28e3-53b9-4441", "1f676c76-80e1-4239",
                                        "8e0f7a12-bfb3-4fe8"}),
              systems);
    // Released here because the variable is used again for the second context.
    ReleaseActCtx(context);

    // FALSE keeps the resources already in the file, so the copy changes only in its manifest.
    HANDLE update = BeginUpdateResourceA(launcher.c_str(), FALSE);
    ASSERT_TRUE(update);
    // Breaks off inside the trustInfo tag, so it is not well-formed XML.
    char broken[] = "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"><trustInfo";
    // Type 24 is RT_MANIFEST and name 1 is the one the request looks up. The size leaves out the
    // string's terminating zero.
    ASSERT_TRUE(UpdateResourceA(update, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1),
                                MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), broken, DWORD(sizeof broken - 1)));
    ASSERT_TRUE(EndUpdateResourceA(update, FALSE));
    // Same request as before, so only the changed manifest can make the result differ.
    context = CreateActCtxW(&request);
    EXPECT_EQ(INVALID_HANDLE_VALUE, context);
    if (context != INVALID_HANDLE_VALUE)
        ReleaseActCtx(context);
}
