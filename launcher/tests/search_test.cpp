// Where the launcher finds its VM: the Java runtime of the registry, the
// native VM beside it or named by NuvFile10\DLL, and the message it shows
// when there is none; and that the VM gets no console window (seen only with
// a screen). Run one at a time: the registry keys are the system's.
#include <gtest/gtest.h>

#include <memory>

#include "search_fixture.h"

namespace {

// The runtime, the jar and a native VM are all present, so this shows that Java goes first. Of the
// user's text "-+ -v -- a" the marks -+ and -- must vanish, -v must stand before Zorbit.nuv and a
// after it. The two spaces before Nuv enclose the place where the next test has its Java
// parameters; here there are none.
TEST_F(LauncherSearch, JavaRuntimeRunsTheApplication)
{
    install_launcher("tl_java.exe");
    install_java(java.path());
    ASSERT_TRUE(write_file(folder / "nuv.jar", "jar"));
    ASSERT_TRUE(install("vm_standin.exe", nuvw));
    set_vm_exit_code(5);
    EXPECT_EQ(5u, run(L"-+ -v -- a"));
    vm_record record = read_vm_record(javaw);
    ASSERT_TRUE(record.found);
    EXPECT_EQ(javaw + " -cp " + class_path(folder / "nuv.jar") + "  Nuv -v Zorbit.nuv a",
              record.command_line);
    EXPECT_FALSE(read_vm_record(nuvw).found);
}

TEST_F(LauncherSearch, JavaParametersFollowTheClassPath)
{
    install_launcher("tl_java_params.exe");
    install_java(java.path());
    ASSERT_TRUE(write_file(folder / "nuv.jar", "jar"));
    // With Zorbit.nuv beside the launcher, its full path in quotes is expected; the tests that do
    // not write the file expect the bare name.
    ASSERT_TRUE(write_file(folder / "Zorbit.nuv", "app"));
    EXPECT_EQ(0u, run(L""));
    EXPECT_EQ(javaw + " -cp " + class_path(folder / "nuv.jar") +
                  " -Xmx64m -Dnuv.test=a Nuv \"" + folder / "Zorbit.nuv" + "\"",
              read_vm_record(javaw).command_line);
}

// Runtime and jar are in place, so it is the launcher copy itself that must turn to nuvw.exe.
TEST_F(LauncherSearch, OnlyAnExactTrueChoosesJava)
{
    install_launcher("tl_java_capital.exe");
    install_java(java.path());
    ASSERT_TRUE(write_file(folder / "nuv.jar", "jar"));
    ASSERT_TRUE(install("vm_standin.exe", nuvw));
    EXPECT_EQ(0u, run(L"a"));
    EXPECT_EQ(nuvw + " Zorbit.nuv a", read_vm_record(nuvw).command_line);
    EXPECT_FALSE(read_vm_record(javaw).found);
}

// The registry value names a nuvw.exe that is not created: what counts is its folder, as the place
// of nuv.jar. The lib folders in the class path stay those beside the launcher.
TEST_F(LauncherSearch, JarOfTheInstalledVm)
{
    temp_folder vm("nuv vm");
    install_launcher("tl_java.exe");
    install_java(java.path());
    ASSERT_TRUE(write_file(vm / "nuv.jar", "jar"));
    set_installed_vm("\"" + vm / "nuvw.exe" + "\"");
    EXPECT_EQ(0u, run(L"a"));
    EXPECT_EQ(javaw + " -cp " + class_path(vm / "nuv.jar") + "  Nuv Zorbit.nuv a",
              read_vm_record(javaw).command_line);
}

// The registered runtime could start, but there is no nuv.jar for it to run, so the launcher must
// pass it over and use nuvw.exe.
TEST_F(LauncherSearch, WithoutJarTheNativeVmRuns)
{
    install_launcher("tl_java.exe");
    install_java(java.path());
    ASSERT_TRUE(install("vm_standin.exe", nuvw));
    EXPECT_EQ(0u, run(L"a"));
    EXPECT_EQ(nuvw + " Zorbit.nuv a", read_vm_record(nuvw).command_line);
    EXPECT_FALSE(read_vm_record(javaw).found);
}

TEST_F(LauncherSearch, JavaThatCannotStartGivesWayToTheNativeVm)
{
    install_launcher("tl_java.exe");
    install_java(java.path(), false);
    ASSERT_TRUE(write_file(javaw, "not a program"));
    ASSERT_TRUE(write_file(folder / "nuv.jar", "jar"));
    ASSERT_TRUE(install("vm_standin.exe", nuvw));
    EXPECT_EQ(0u, run(L"a"));
    EXPECT_EQ(nuvw + " Zorbit.nuv a", read_vm_record(nuvw).command_line);
}

TEST_F(LauncherSearch, VmGetsNoConsoleWindowAndTheLaunchersCurrentDirectory)
{
    // With a console of its own, the console stand-in shows its window.
    std::string plain = folder / "plain\\nuv.exe";
    ASSERT_TRUE(install("vm_standin_console.exe", plain));
    child_process child;
    ASSERT_TRUE(child.start(plain, L"nuv.exe", CREATE_NEW_CONSOLE));
    DWORD code = 1;
    ASSERT_TRUE(child.wait(15000, &code));
    ASSERT_TRUE(read_vm_record(plain).console_window);

    // Started as from the desktop: without a console to hand on.
    install_launcher("tl_zorbit.exe");
    ASSERT_TRUE(install("vm_standin_console.exe", nuvw));
    child_process started;
    ASSERT_TRUE(started.start(launcher, L"\"" + wide(launcher) + L"\" a", DETACHED_PROCESS));
    ASSERT_TRUE(started.wait(15000, &code));
    EXPECT_EQ(0u, code);
    vm_record record = read_vm_record(nuvw);
    ASSERT_TRUE(record.found);
    EXPECT_FALSE(record.console_window);
    char here[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, here);
    // The VM must run in the test's own current directory; a launcher that switched to its own
    // folder would fail here.
    EXPECT_EQ(here, record.current_directory);
    EXPECT_EQ(nuvw + " Zorbit.nuv a", record.command_line);
}

// A Java home under "Program Files": its "(x86)" twin is tried first.
class LauncherProgramFiles : public LauncherSearch, public ::testing::WithParamInterface<bool> {};

TEST_P(LauncherProgramFiles, PrefersTheX86Runtime)
{
    bool x86_exists = GetParam();
    temp_folder place("nuvl", x86_exists ? "C:\\Program Files (x86)" : "C:\\Program Files");
    std::string name = place.path().substr(place.path().find_last_of('\\') + 1);
    // The registry names the same home in both cases. With place at C:\Program Files (x86)\nuvl12,
    // name is nuvl12 and home is C:\Program Files\nuvl12\jre, where nothing is installed;
    // javaw.exe lies in the twin. With place at C:\Program Files\nuvl12, home itself holds
    // javaw.exe and the twin is missing.
    std::string home = "C:\\Program Files\\" + name + "\\jre";
    std::string used = (x86_exists ? "C:\\Program Files (x86)\\" : "C:\\Program Files\\") + name +
                       "\\jre\\bin\\javaw.exe";
    install_launcher("tl_java.exe");
    install_java(home, false);
    ASSERT_TRUE(install("vm_standin.exe", used));
    ASSERT_TRUE(write_file(folder / "nuv.jar", "jar"));
    EXPECT_EQ(0u, run(L"a"));
    vm_record record = read_vm_record(used);
    ASSERT_TRUE(record.found);
    // The path has a space in it, so the executable is expected in quotes.
    EXPECT_EQ("\"" + used + "\" -cp " + class_path(folder / "nuv.jar") + "  Nuv Zorbit.nuv a",
              record.command_line);
}

INSTANTIATE_TEST_SUITE_P(Homes, LauncherProgramFiles, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "X86Exists" : "X86Missing"; });

struct installed_case {
    const char* name;
    const char* value;  // "*" stands for the VM's folder
    // Adds nuvw.exe beside the nuv.exe that each case installs.
    bool with_nuvw;
    const char* used;  // the executable run
};

class LauncherInstalledVm : public LauncherSearch,
                            public ::testing::WithParamInterface<installed_case> {};

TEST_P(LauncherInstalledVm, DerivesTheExecutable)
{
    const installed_case& c = GetParam();
    temp_folder vm("nuv vm");
    std::string value = c.value;
    // The value must hold a *: without one, find gives npos and replace throws.
    value.replace(value.find('*'), 1, vm.path());
    install_launcher("tl_zorbit.exe");
    set_installed_vm(value);
    ASSERT_TRUE(install("vm_standin.exe", vm / "nuv.exe"));
    if (c.with_nuvw) {
        ASSERT_TRUE(install("vm_standin.exe", vm / "nuvw.exe"));
    }
    EXPECT_EQ(0u, run(L"a"));
    vm_record record = read_vm_record(vm / c.used);
    ASSERT_TRUE(record.found);
    EXPECT_EQ("\"" + vm / c.used + "\" Zorbit.nuv a", record.command_line);
}

INSTANTIATE_TEST_SUITE_P(Values, LauncherInstalledVm, ::testing::Values(
    installed_case{"QuotedNuvw", "\"*\\nuvw.exe\"", true, "nuvw.exe"},
    installed_case{"QuotedNuvwOnlyNuv", "\"*\\nuvw.exe\"", false, "nuv.exe"},
    installed_case{"PlainNuv", "*\\nuv.exe", true, "nuvw.exe"},
    installed_case{"OtherExtension", "*\\nuv.dll", false, "nuv.exe"}),
    [](const auto& info) { return std::string(info.param.name); });

struct message_case {
    const char* name;
    const char* copy;
    bool java_installed;
    // With null the test leaves the key as it is.
    const char* installed_vm;  // NuvFile10\DLL, "*" for the launcher's folder; null: none
    bool broken_nuvw;          // a nuvw.exe beside the launcher that cannot run
    const char* title;
    const char* text;
};

class LauncherMessage : public LauncherSearch, public ::testing::WithParamInterface<message_case> {};

TEST_P(LauncherMessage, ShowsOneBoxAndEndsWithMinusOne)
{
    const message_case& c = GetParam();
    install_launcher(c.copy);
    if (c.java_installed)
        install_java(java.path());
    // Written for each case, so a missing jar is never the reason for the message.
    ASSERT_TRUE(write_file(folder / "nuv.jar", "jar"));
    if (c.installed_vm) {
        std::string value = c.installed_vm;
        value.replace(value.find('*'), 1, folder.path());
        set_installed_vm(value);
    }
    if (c.broken_nuvw) {
        ASSERT_TRUE(write_file(nuvw, "not a program"));
    }

    // run() cannot serve here: it waits for the launcher to end, and the launcher stays until its
    // box is answered. If an assertion fails before that, the destructor of child ends the
    // launcher.
    child_process child;
    ASSERT_TRUE(child.start(launcher, L"\"" + wide(launcher) + L"\" a"));
    HWND box = find_message_box(child.id(), 15000);
    ASSERT_NE(nullptr, box) << "no message box";
    EXPECT_EQ(c.title, window_text(box));
    EXPECT_EQ(c.text, message_box_text(box));
    press_ok(box);
    DWORD code = 0;
    ASSERT_TRUE(child.wait(15000, &code));
    // -1 as an unsigned 32-bit exit code.
    EXPECT_EQ(0xFFFFFFFFu, code);
    EXPECT_FALSE(read_vm_record(javaw).found);
}

const char no_java[] = "Cannot find installed Java runtime.";
const char no_vm[] = "Cannot find Nuv VM Executable";
const char vm_fails[] = "Cannot run Nuv VM Executable";
const char program_title[] = "Program Launcher Error";
const char nuv_title[] = "Nuv Launcher Error";

// JavaNotChosen has a working runtime and still gets the text about Java, so an installed runtime
// alone is not enough. A VM that is nowhere and one whose registered path is missing give the same
// text; a nuvw.exe that exists but cannot start gives another.
INSTANTIATE_TEST_SUITE_P(Cases, LauncherMessage, ::testing::Values(
    message_case{"NoJavaRuntime", "tl_java_only.exe", false, nullptr, false, program_title, no_java},
    message_case{"JavaNotChosen", "tl_native_off.exe", true, nullptr, false, program_title, no_java},
    message_case{"NoVm", "tl_zorbit.exe", false, nullptr, false, nuv_title, no_vm},
    message_case{"InstalledVmMissing", "tl_zorbit.exe", false, "\"*\\missing\\nuvw.exe\"", false,
                 nuv_title, no_vm},
    message_case{"VmCannotRun", "tl_zorbit.exe", false, nullptr, true, nuv_title, vm_fails}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A Java home longer than the 260 bytes registry reads once took.
TEST_F(LauncherSearch, LongJavaHome)
{
    install_launcher("tl_java.exe");
    std::string home = java.path() + "\\" + std::string(180 - java.path().size(), 'j');
    install_java(home);
    ASSERT_TRUE(write_file(folder / "nuv.jar", "jar"));
    EXPECT_EQ(0u, run(L"a"));
    vm_record record = read_vm_record(home + "\\bin\\javaw.exe");
    ASSERT_TRUE(record.found) << "the runtime of the long Java home did not run";
    EXPECT_EQ(home + "\\bin\\javaw.exe -cp " + class_path(folder / "nuv.jar") + "  Nuv Zorbit.nuv a",
              record.command_line);
}

}  // namespace
