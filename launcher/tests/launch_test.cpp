// Choosing and starting the VM, against a system of our own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "launch.h"
#include "text_codes.h"

namespace {

// The system's texts kept in UTF-8, as the cases write them.
std::string u8(const std::wstring& text) { return wide_to_utf8(text); }
// Together with u8 this lets the cases and the maps below stay in narrow UTF-8 literals, while the
// launcher's interface takes wide text.
std::wstring w(const std::string& text) { return utf8_to_wide(text); }

// Answers the launcher's questions from maps that a test fills, and records what the launcher did.
// What a test does not put in is absent: no file, no registry value, no variable. Visible acts go
// to events in the order they happen, while registry reads, file reads and notes have lists of
// their own, so that a test can compare events as a whole.
class fake_system : public launch_system {
public:
    launcher_kind kind() const override { return launcher; }

    // Exact, case-sensitive match on the whole path. Only files is looked at here and only
    // contents in read_file, so a program belongs in files and the options file in contents.
    bool is_file(const std::wstring& path) override { return files.count(u8(path)) > 0; }

    // Root, key and value are joined into one map key. A null value, the key's default one, leaves
    // the name ending in a backslash, which is why the cases fill "HKCR\\NuvFile10\\DLL\\".
    bool read_registry(registry_root root, const std::wstring& key, const wchar_t* value,
                       std::wstring* text) override
    {
        // The 64-bit view has a prefix of its own, so that one key can lead to different runtimes
        // in the two views.
        const char* top = root == registry_root::local_machine      ? "HKLM\\"
                          : root == registry_root::local_machine_64 ? "HKLM64\\"
                                                                    : "HKCR\\";
        std::string name = top + u8(key) + "\\" + (value ? u8(value) : "");
        // Recorded before the lookup, so that a read that finds nothing counts too; an empty
        // registry_reads then proves that the registry was not asked at all.
        registry_reads.push_back(name);
        auto found = registry.find(name);
        if (found == registry.end())
            return false;
        *text = w(found->second);
        return true;
    }

    // Files are 64-bit programs unless told otherwise.
    int program_bits(const std::wstring& path) override
    {
        auto found = bits.find(u8(path));
        return found == bits.end() ? 64 : found->second;
    }

    bool environment(const wchar_t* name, std::wstring* value) override
    {
        // A variable that is set but empty is found and gives true with an empty text, unlike one
        // that is not in the map.
        auto found = variables.find(u8(name));
        if (found == variables.end())
            return false;
        *value = w(found->second);
        return true;
    }

    // contents: regular files and their bytes; folders: directories.
    file_read read_file(const std::wstring& path, size_t limit, std::string* bytes) override
    {
        // The name is recorded first, whatever the outcome. Folders and unreadable names come
        // before contents, so a name put in several of them is reported by the first that holds
        // it. bytes is written only when the result is read.
        std::string name = u8(path);
        reads.push_back(name);
        if (folders.count(name))
            return file_read::not_a_file;
        if (unreadable.count(name))
            return file_read::failed;
        auto found = contents.find(name);
        if (found == contents.end())
            return file_read::missing;
        // The limit itself is still allowed: with a limit of 65536 a file of 65,536 bytes is read
        // and one of 65,537 is too large.
        if (found->second.size() > limit)
            return file_read::too_large;
        *bytes = found->second;
        return file_read::read;
    }

    void show_splash() override { events.push_back("splash"); }

    bool run(const std::wstring& wide_program, const std::wstring& command_line, int* exit_code) override
    {
        std::string program = u8(wide_program);
        // Written before the check for unstartable programs, so an attempt that fails is seen in
        // events as well; the fallback cases depend on that.
        events.push_back("run " + program + " | " + u8(command_line));
        // A failed start leaves exit_code as it was, so the launcher has only the returned false
        // to go by.
        if (unstartable.count(program))
            return false;
        *exit_code = vm_exit_code;
        return true;
    }

    void show_error(const char* text, const char* title) override
    {
        // The title comes first although it is the second parameter: "error Nuv Launcher Error:
        // Cannot find Nuv VM Executable" has the title "Nuv Launcher Error".
        events.push_back(std::string("error ") + title + ": " + text);
    }

    // Nothing of what only the newer sources read.
    bool registry_subkeys(registry_root, const std::wstring&, std::vector<std::wstring>*) override { return false; }
    std::wstring final_path(const std::wstring& path) override { return path; }
    std::wstring product_name() override { return L""; }
    bool tell_need(const std::wstring& text, const std::wstring& title, const std::wstring&) override
    {
        events.push_back("need " + u8(title) + ": " + u8(text));
        return false;
    }
    void open_page(const std::wstring& url) override { events.push_back("open " + u8(url)); }
    // The inner parentheses make a std::string first; topic + ": " alone would add two pointers
    // and not compile.
    void note(const char* topic, const std::string& fact) override { notes.push_back(topic + (": " + fact)); }

    // One entry for each call, so a launch that tries Java and then the native VM can leave two.
    void found_vm_options(const vm_options_outcome& outcome) override { vm_options.push_back(outcome); }

    // Fills the 32-bit view: CurrentVersion names the subkey 1.8, whose JavaHome gives the folder.
    // It adds no program to files, so the test must list javaw.exe itself for the runtime to be
    // found.
    void install_java(const std::string& home)
    {
        registry["HKLM\\SOFTWARE\\JavaSoft\\Java Runtime Environment\\CurrentVersion"] = "1.8";
        registry["HKLM\\SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.8\\JavaHome"] = home;
    }

    std::set<std::string> files;
    std::map<std::string, std::string> registry;
    std::vector<std::string> registry_reads;
    // Only programs that differ from the default of 64 need an entry.
    std::map<std::string, int> bits;
    std::map<std::string, std::string> variables;
    // Programs that may well exist in files but for which run returns false; this is how a test
    // tells "not found" from "cannot start".
    std::set<std::string> unstartable;
    std::map<std::string, std::string> contents;
    std::set<std::string> folders, unreadable;
    std::vector<std::string> reads;
    std::vector<std::string> events;
    std::vector<std::string> notes;
    std::vector<vm_options_outcome> vm_options;
    // What run reports for a started program. It differs from -1, which launch_vm returns after an
    // error, so that a returned 7 shows the VM's own code was passed on.
    int vm_exit_code = 7;
    launcher_kind launcher = launcher_kind::gui;
};

// The text is a list of name=value settings parted by "|", as in "UseJavaVM=true|JavaVMBits=64".
config_table config(const std::string& text) { return parse_config(text.data(), text.size()); }

const wchar_t launcher_path[] = L"C:\\Apps\\Zorbit\\Zorbit.exe";
const std::string javaw = "C:\\Java\\jre\\bin\\javaw.exe";
// The part of the Java command line after the program: the jar, the lib folder beside the launcher
// and the folder named after the launcher's base name. JavaVMParameters follow its last space, so
// with none given the line goes on with a second space, as in java_line_tail + " Nuv a".
const std::string java_line_tail =
    " -cp \"C:\\Apps\\Zorbit\\nuv.jar;C:\\Apps\\Zorbit\\lib\\*;C:\\Apps\\Zorbit\\Zorbit-lib\\*\" ";

using events = std::vector<std::string>;

// Zorbit.nuv lies beside the launcher, so the first argument is replaced by its full path in
// quotes. The two spaces before "a" become one, and JavaVMParameters stand between the class path
// and Nuv.
TEST(LaunchVm, JavaRuntimeWithItsClassPath)
{
    fake_system system;
    system.install_java("C:\\Java\\jre");
    system.files = {javaw, "C:\\Apps\\Zorbit\\nuv.jar", "C:\\Apps\\Zorbit\\Zorbit.nuv"};
    config_table table = config("UseJavaVM=true|JavaVMParameters=-Xmx1g -Da=b");
    EXPECT_EQ(7, launch_vm(L"Zorbit.nuv  a", launcher_path, &table, system));
    EXPECT_EQ((events{"splash", "run " + javaw + " | " + javaw + java_line_tail +
                                    "-Xmx1g -Da=b Nuv \"C:\\Apps\\Zorbit\\Zorbit.nuv\" a"}),
              system.events);
}

// The failed start of Java stays in events and the nuv.exe beside the launcher follows it. The
// splash is shown once for both attempts, and the result is the exit code of the second.
TEST(LaunchVm, JavaRuntimeThatCannotStartFallsBackToTheNativeVm)
{
    fake_system system;
    system.install_java("C:\\Java\\jre");
    system.files = {javaw, "C:\\Apps\\Zorbit\\nuv.jar", "C:\\Apps\\Zorbit\\nuv.exe"};
    system.unstartable = {javaw};
    config_table table = config("UseJavaVM=true");
    EXPECT_EQ(7, launch_vm(L"a", launcher_path, &table, system));
    EXPECT_EQ((events{"splash", "run " + javaw + " | " + javaw + java_line_tail + " Nuv a",
                      "run C:\\Apps\\Zorbit\\nuv.exe | C:\\Apps\\Zorbit\\nuv.exe a"}),
              system.events);
}

// With no jar beside the launcher, the one in the folder of the registered VM is taken. The two
// lib folders still belong to the launcher, not to that VM. The registered nuvw.exe is not in
// files: only its folder matters here.
TEST(LaunchVm, JarOfTheInstalledVm)
{
    fake_system system;
    system.install_java("C:\\Java\\jre");
    system.registry["HKCR\\NuvFile10\\DLL\\"] = "\"C:\\Nuv VM\\nuvw.exe\"";
    system.files = {javaw, "C:\\Nuv VM\\nuv.jar"};
    config_table table = config("UseJavaVM=true");
    EXPECT_EQ(7, launch_vm(L"", launcher_path, &table, system));
    ASSERT_EQ(2u, system.events.size());
    // An empty JavaVMParameters leaves two spaces before Nuv, and an empty command line leaves one
    // after it.
    EXPECT_EQ("run " + javaw + " | " + javaw +
                  " -cp \"C:\\Nuv VM\\nuv.jar;C:\\Apps\\Zorbit\\lib\\*;C:\\Apps\\Zorbit\\Zorbit-lib\\*\"  Nuv ",
              system.events[1]);
}

// Java is installed, but neither folder holds a nuv.jar, so javaw.exe is not even tried. The
// registry names nuvw.exe, which does not exist, and the nuv.exe next to it is run instead.
TEST(LaunchVm, WithoutAJarTheNativeVmRuns)
{
    fake_system system;
    system.install_java("C:\\Java\\jre");
    system.registry["HKCR\\NuvFile10\\DLL\\"] = "C:\\Nuv\\nuvw.exe";
    system.files = {javaw, "C:\\Nuv\\nuv.exe"};
    config_table table = config("UseJavaVM=true");
    EXPECT_EQ(7, launch_vm(L"a", launcher_path, &table, system));
    EXPECT_EQ((events{"splash", "run C:\\Nuv\\nuv.exe | C:\\Nuv\\nuv.exe a"}), system.events);
}

// A null path means the launcher does not know its own folder. The bare name Zorbit.nuv is a file
// for this system, yet the argument goes through as typed, since there is no folder to complete it
// with. The program is quoted for the space in its path.
TEST(LaunchVm, UnknownOwnPathSkipsJavaAndTheLaunchersFolder)
{
    fake_system system;
    system.install_java("C:\\Java\\jre");
    system.registry["HKCR\\NuvFile10\\DLL\\"] = "C:\\Program Files\\Nuv\\nuv.exe";
    system.files = {javaw, "C:\\Program Files\\Nuv\\nuvw.exe", "Zorbit.nuv"};
    config_table table = config("UseJavaVM=true");
    EXPECT_EQ(7, launch_vm(L"Zorbit.nuv", nullptr, &table, system));
    EXPECT_EQ((events{"splash", "run C:\\Program Files\\Nuv\\nuvw.exe | "
                                "\"C:\\Program Files\\Nuv\\nuvw.exe\" Zorbit.nuv"}),
              system.events);
}

// Both folders hold a jar and a native program. Java gets the launcher's jar, and after its
// failure the launcher's nuv.exe runs, although the installed folder has nuvw.exe, the name
// otherwise tried first.
TEST(LaunchVm, WhatLiesBesideTheLauncherComesBeforeTheInstalledVm)
{
    fake_system system;
    system.install_java("C:\\Java\\jre");
    system.registry["HKCR\\NuvFile10\\DLL\\"] = "C:\\Nuv\\nuvw.exe";
    system.files = {javaw, "C:\\Apps\\Zorbit\\nuv.jar", "C:\\Nuv\\nuv.jar",
                    "C:\\Apps\\Zorbit\\nuv.exe", "C:\\Nuv\\nuvw.exe"};
    system.unstartable = {javaw};
    config_table table = config("UseJavaVM=true");
    EXPECT_EQ(7, launch_vm(L"a", launcher_path, &table, system));
    EXPECT_EQ((events{"splash", "run " + javaw + " | " + javaw + java_line_tail + " Nuv a",
                      "run C:\\Apps\\Zorbit\\nuv.exe | C:\\Apps\\Zorbit\\nuv.exe a"}),
              system.events);
}

// UseNativeVM=false removes the native VM alone: the Java route still runs and gives its exit
// code.
TEST(LaunchVm, NativeVmTurnedOffLeavesTheJavaRouteAlone)
{
    fake_system system;
    system.install_java("C:\\Java\\jre");
    system.files = {javaw, "C:\\Apps\\Zorbit\\nuv.jar"};
    config_table table = config("UseNativeVM=false|UseJavaVM=true");
    EXPECT_EQ(7, launch_vm(L"a", launcher_path, &table, system));
    EXPECT_EQ((events{"splash", "run " + javaw + " | " + javaw + java_line_tail + " Nuv a"}),
              system.events);
}

// Such values give no path to a program. The names in files are relative ones that is_file would
// confirm, so the expected error shows that none of them was taken.
TEST(LaunchVm, InstalledVmValueWithoutAPathNamesNoFile)
{
    for (const char* value : {"\"", "\"\"", ".exe", "\"nuv\""}) {
        fake_system system;
        system.install_java("C:\\Java\\jre");
        system.registry["HKCR\\NuvFile10\\DLL\\"] = value;
        // What an empty path would name in the current directory.
        system.files = {javaw, "nuv.jar", "w.exe", ".exe"};
        config_table table = config("UseJavaVM=true");
        EXPECT_EQ(-1, launch_vm(L"a", launcher_path, &table, system)) << value;
        EXPECT_EQ((events{"splash", "error Nuv Launcher Error: Cannot find Nuv VM Executable"}),
                  system.events)
            << value;
    }
}

// One launch that must fail. The name becomes part of the test's name, where GoogleTest allows
// only letters, digits and underscores, and it must be unique within the list.
struct error_case {
    const char* name;
    const char* config;
    bool java_installed;
    const char* nuv_file_value;  // null: no key
    // Matters only when nuv_file_value leads to C:\Nuv\nuv.exe, the one native program in files.
    bool native_startable;
    const char* error;
};

class LaunchVmError : public ::testing::TestWithParam<error_case> {};

// The first and the last event are compared, not the whole list, because VmCannotStart has a
// failed run between the splash and the message.
TEST_P(LaunchVmError, OneMessageAndMinusOne)
{
    const error_case& c = GetParam();
    fake_system system;
    if (c.java_installed)
        system.install_java("C:\\Java\\jre");
    if (c.nuv_file_value)
        system.registry["HKCR\\NuvFile10\\DLL\\"] = c.nuv_file_value;
    // There is no nuv.jar anywhere, so the Java route cannot succeed in these cases even where
    // Java is installed and asked for.
    system.files = {javaw, "C:\\Nuv\\nuv.exe"};
    if (!c.native_startable)
        system.unstartable = {"C:\\Nuv\\nuv.exe"};
    config_table table = config(c.config);
    EXPECT_EQ(-1, launch_vm(L"a", launcher_path, &table, system));
    ASSERT_FALSE(system.events.empty());
    EXPECT_EQ("splash", system.events.front());
    EXPECT_EQ(c.error, system.events.back());
}

// With the native VM turned off, a failure is told as missing Java; otherwise the message tells
// whether no native program was found or the one found would not start.
const char no_java[] = "error Program Launcher Error: Cannot find installed Java runtime.";
const char no_vm[] = "error Nuv Launcher Error: Cannot find Nuv VM Executable";
const char vm_fails[] = "error Nuv Launcher Error: Cannot run Nuv VM Executable";

// JavaNeverTried shows that turning the native VM off without UseJavaVM=true ends in the Java
// message, although Java is installed. VmCannotStart writes "False" with a capital and the native
// VM is tried all the same: the value counts only in lower case.
INSTANTIATE_TEST_SUITE_P(Cases, LaunchVmError, ::testing::Values(
    error_case{"NoJavaNoNative", "UseJavaVM=true|UseNativeVM=false", false, "C:\\Nuv\\nuv.exe", true, no_java},
    error_case{"JavaWithoutJar", "UseJavaVM=true|UseNativeVM=false", true, nullptr, true, no_java},
    error_case{"JavaNeverTried", "UseNativeVM=false", true, "C:\\Nuv\\nuv.exe", true, no_java},
    error_case{"NoInstalledVm", "", false, nullptr, true, no_vm},
    error_case{"InstalledVmMissing", "", false, "C:\\Other\\nuv.exe", true, no_vm},
    error_case{"ValueTooShort", "", false, "\"", true, no_vm},
    error_case{"VmCannotStart", "UseNativeVM=False", false, "C:\\Nuv\\nuv.exe", false, vm_fails}),
    [](const auto& info) { return std::string(info.param.name); });

// The places a Java runtime can be, each with a javaw.exe of its own; a
// source given as "name:32" is a 32-bit program, else a 64-bit one.
const std::map<std::string, std::string> source_javaw = {
    {"dir", "C:\\Apps\\Zorbit\\runtime\\bin\\javaw.exe"},
    {"absolute dir", "D:\\Runtimes\\jre\\bin\\javaw.exe"},
    {"own", "C:\\Java\\own\\bin\\javaw.exe"},
    {"64 JRE", "C:\\Java\\64 JRE\\bin\\javaw.exe"},
    {"64 JDK", "C:\\Java\\64 JDK\\bin\\javaw.exe"},
    {"64 Java Runtime Environment", "C:\\Java\\64 Java Runtime Environment\\bin\\javaw.exe"},
    {"32 JRE", "C:\\Java\\32 JRE\\bin\\javaw.exe"},
    {"32 JDK", "C:\\Java\\32 JDK\\bin\\javaw.exe"},
    {"JAVA_HOME", "C:\\Java\\env\\bin\\javaw.exe"},
    {"JAVA_HOME quoted", "C:\\Java\\env\\bin\\javaw.exe"},
};

// Puts one source into the system: the program, its bits, and the registry value or variable that
// leads to it. "own:32" gives C:\Java\own\bin\javaw.exe, 32 bits, and the old key's JavaHome.
// "dir" and "absolute dir" need no entry, since the config names them. A name missing from
// source_javaw throws in at().
void install_source(fake_system& system, const std::string& given)
{
    size_t colon = given.find(':');
    // Without a colon the count is npos and substr takes the whole text.
    std::string name = given.substr(0, colon);
    const std::string& javaw = source_javaw.at(name);
    system.files.insert(javaw);
    system.bits[javaw] = colon == std::string::npos ? 64 : std::stoi(given.substr(colon + 1));
    // Cuts the 14 characters of "\bin\javaw.exe", so C:\Java\own\bin\javaw.exe gives the home
    // C:\Java\own.
    std::string home = javaw.substr(0, javaw.size() - std::string("\\bin\\javaw.exe").size());
    if (name == "own") {
        system.install_java(home);
    } else if (name.rfind("64 ", 0) == 0 || name.rfind("32 ", 0) == 0) {
        // The leading 64 or 32 picks the registry view and says nothing of the program: "64
        // JRE:32" is a 32-bit program registered in the 64-bit view, and "32 JRE" alone a 64-bit
        // one in the 32-bit view. What follows the first three characters is the key's name.
        std::string key = (name[0] == '6' ? "HKLM64\\SOFTWARE\\JavaSoft\\" : "HKLM\\SOFTWARE\\JavaSoft\\") +
                          name.substr(3);
        system.registry[key + "\\CurrentVersion"] = "17";
        system.registry[key + "\\17\\JavaHome"] = home;
    } else if (name == "JAVA_HOME") {
        system.variables["JAVA_HOME"] = home;
    } else if (name == "JAVA_HOME quoted") {
        // Gives "C:\Java\env\" with its quotes and last backslash, both of which the search must
        // take off to reach the same javaw.exe as plain JAVA_HOME.
        system.variables["JAVA_HOME"] = "\"" + home + "\\\"";
    }
}

// A config and the sources present on the machine, with the one the search must choose. The order
// within sources has no effect; the search decides the order.
struct search_case {
    const char* name;
    const char* config;
    std::vector<std::string> sources;
    const char* taken;  // the source whose javaw.exe is taken; null: none
    const char* named;  // how the search names where it found it
};

class JavaSearch : public ::testing::TestWithParam<search_case> {};

// Checks the path, the name of the place and the bits together, so a right path reported under the
// wrong source fails too.
TEST_P(JavaSearch, TakesTheFirstRuntimeThatQualifies)
{
    const search_case& c = GetParam();
    fake_system system;
    for (const auto& source : c.sources)
        install_source(system, source);
    config_table table = config(c.config);
    java_runtime found;
    bool ok = find_java_runtime(&table, split_launcher_path(launcher_path), system, &found);
    // An assertion that ends the test: what follows reads c.taken, which is null in the cases that
    // find nothing.
    ASSERT_EQ(c.taken != nullptr, ok) << u8(found.javaw);
    if (!ok)
        return;
    EXPECT_EQ(source_javaw.at(c.taken), u8(found.javaw));
    EXPECT_EQ(c.named, found.source);
    // install_source made an entry for the program that is expected, so the lookup gives the bits
    // the case asked for.
    EXPECT_EQ(system.bits[u8(found.javaw)], found.bits);
}

const char dir_config[] = "UseJavaVM=true|JavaRuntimeDir=runtime";
// The text by which the search reports a registry source: the root in full, the key, and the view
// in brackets. This older key in the 32-bit view is the one install_java fills.
const char own_key[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Runtime Environment (32-bit view)";
const char jre64[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\JRE (64-bit view)";
const char jdk64[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\JDK (64-bit view)";
const char env64[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Runtime Environment (64-bit view)";
const char jre32[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\JRE (32-bit view)";
const char jdk32[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\JDK (32-bit view)";

// The order under test is JavaRuntimeDir, the own key, then JRE, JDK and Java Runtime Environment
// in the 64-bit view, JRE and JDK in the 32-bit view, and last JAVA_HOME. Each neighbouring pair
// has a case, which together fix the whole chain; a new source needs its place there. In Bits32
// the 64-bit "dir" and "own" are passed over, and "64 JRE:32" wins over JAVA_HOME.
INSTANTIATE_TEST_SUITE_P(Sources, JavaSearch, ::testing::Values(
    // Each source alone.
    search_case{"DirAlone", dir_config, {"dir"}, "dir", "JavaRuntimeDir"},
    search_case{"OwnKeyAlone", "", {"own"}, "own", own_key},
    search_case{"Jre64Alone", "", {"64 JRE"}, "64 JRE", jre64},
    search_case{"Jdk64Alone", "", {"64 JDK"}, "64 JDK", jdk64},
    search_case{"OldKey64Alone", "", {"64 Java Runtime Environment"}, "64 Java Runtime Environment", env64},
    search_case{"Jre32Alone", "", {"32 JRE"}, "32 JRE", jre32},
    search_case{"Jdk32Alone", "", {"32 JDK"}, "32 JDK", jdk32},
    search_case{"JavaHomeAlone", "", {"JAVA_HOME"}, "JAVA_HOME", "JAVA_HOME"},
    search_case{"Nothing", dir_config, {}, nullptr, ""},
    // Each pair: the earlier one wins.
    search_case{"DirBeforeOwnKey", dir_config, {"dir", "own"}, "dir", "JavaRuntimeDir"},
    search_case{"OwnKeyBeforeJre64", "", {"own", "64 JRE"}, "own", own_key},
    search_case{"Jre64BeforeJdk64", "", {"64 JRE", "64 JDK"}, "64 JRE", jre64},
    search_case{"Jdk64BeforeOldKey64", "", {"64 JDK", "64 Java Runtime Environment"}, "64 JDK", jdk64},
    search_case{"OldKey64BeforeJre32", "", {"64 Java Runtime Environment", "32 JRE"},
                "64 Java Runtime Environment", env64},
    search_case{"Jre32BeforeJdk32", "", {"32 JRE", "32 JDK"}, "32 JRE", jre32},
    search_case{"Jdk32BeforeJavaHome", "", {"32 JDK", "JAVA_HOME"}, "32 JDK", jdk32},
    search_case{"OwnKeyBeforeAllNewer", "", {"own", "64 JDK", "32 JRE", "JAVA_HOME"}, "own", own_key},
    // A JavaRuntimeDir that holds nothing is as if it were not given; one
    // that is not given is not looked at.
    search_case{"MissingDirFallsThrough", dir_config, {"own"}, "own", own_key},
    search_case{"AbsoluteDir", "JavaRuntimeDir=D:\\Runtimes\\jre", {"dir", "absolute dir", "own"}, "absolute dir",
                "JavaRuntimeDir"},
    search_case{"RelativeDirIsNotTheAbsoluteOne", dir_config, {"absolute dir", "own"}, "own", own_key},
    search_case{"DirNotGiven", "UseJavaVM=true", {"dir", "JAVA_HOME"}, "JAVA_HOME", "JAVA_HOME"},
    search_case{"JavaHomeQuotedWithTrailingBackslash", "", {"JAVA_HOME quoted"}, "JAVA_HOME", "JAVA_HOME"},
    // JavaVMBits passes the other kind over at every step.
    search_case{"Bits64PassesOverOwn32ForJdk64", "JavaVMBits=64", {"own:32", "64 JDK"}, "64 JDK", jdk64},
    search_case{"Bits64PassesOverDir32", "JavaRuntimeDir=runtime|JavaVMBits=64", {"dir:32", "own"}, "own",
                own_key},
    search_case{"Bits64NothingOfThatKind", "JavaVMBits=64", {"own:32", "32 JDK:32", "JAVA_HOME:32"}, nullptr, ""},
    search_case{"Bits32", "JavaRuntimeDir=runtime|JavaVMBits=32", {"dir", "own", "64 JRE:32", "JAVA_HOME:32"},
                "64 JRE", jre64},
    search_case{"Bits32JavaHome", "JavaVMBits=32", {"own", "64 JDK", "JAVA_HOME:32"}, "JAVA_HOME", "JAVA_HOME"},
    search_case{"OtherBitsValueAsksForNoKind", "JavaVMBits=16", {"own:32"}, "own", own_key},
    // Without JavaVMBits a 32-bit runtime is taken as before.
    search_case{"NoBitsTakes32", "", {"own:32", "64 JDK"}, "own", own_key}),
    [](const auto& info) { return std::string(info.param.name); });

// The own key is filled too, so a search that went on past the configured folder would leave a
// trace in registry_reads.
TEST(JavaSearch, FoundDirReadsNoRegistryAndNamesTheRuntime)
{
    fake_system system;
    install_source(system, "dir");
    install_source(system, "own");
    // With the jar beside the launcher the registered VM is not looked up either, which the empty
    // list of registry reads also requires.
    system.files.insert("C:\\Apps\\Zorbit\\nuv.jar");
    config_table table = config(dir_config);
    EXPECT_EQ(7, launch_vm(L"a", launcher_path, &table, system));
    EXPECT_EQ((std::vector<std::string>{}), system.registry_reads);
    const std::string dir_javaw = source_javaw.at("dir");
    EXPECT_EQ((events{"splash", "run " + dir_javaw + " | " + dir_javaw + java_line_tail + " Nuv a"}),
              system.events);
}

TEST(JavaSearch, X86RuleWithBits)
{
    // The " (x86)" twin of the own key's home comes first; of the wrong kind
    // it is passed over and the home itself tried.
    const std::string x86 = "C:\\Program Files (x86)\\Java\\jre\\bin\\javaw.exe";
    const std::string plain = "C:\\Program Files\\Java\\jre\\bin\\javaw.exe";
    // The registry gives only the home under Program Files. With no wish the 32-bit twin is taken
    // because it comes first, with 64 the home itself, and with 32 the twin again.
    for (const char* bits : {"", "JavaVMBits=64", "JavaVMBits=32"}) {
        fake_system system;
        system.install_java("C:\\Program Files\\Java\\jre");
        system.files = {x86, plain};
        system.bits = {{x86, 32}, {plain, 64}};
        config_table table = config(bits);
        java_runtime found;
        ASSERT_TRUE(find_java_runtime(&table, split_launcher_path(launcher_path), system, &found)) << bits;
        EXPECT_EQ(std::string(bits) == "JavaVMBits=64" ? plain : x86, u8(found.javaw)) << bits;
    }
}

// An empty JAVA_HOME names no home: not the root of the current drive.
TEST(JavaSearch, EmptyJavaHomeIsNotSet)
{
    fake_system system;
    // Set to an empty text, not left out, so that environment returns true and the search itself
    // must treat the value as missing.
    system.variables["JAVA_HOME"] = "";
    system.files = {"\\bin\\javaw.exe"};
    config_table table = config("");
    java_runtime found;
    EXPECT_FALSE(find_java_runtime(&table, split_launcher_path(launcher_path), system, &found)) << u8(found.javaw);
    // The log must give the same reason as for a variable that does not exist.
    EXPECT_NE(system.notes.end(), std::find(system.notes.begin(), system.notes.end(), "java search: JAVA_HOME: not set"));
}

// The console launcher takes java.exe at every step of the search; a home
// holding javaw.exe alone does not qualify.
TEST(ConsoleSearch, EveryStepTakesJavaExe)
{
    // The absolute folder needs a setting of its own. The other sources share the relative one,
    // and for all but "dir" that folder holds nothing, so the search goes on to them.
    const char* configs[] = {dir_config, "JavaRuntimeDir=D:\\Runtimes\\jre"};
    for (const auto& source : source_javaw) {
        const char* text = source.first == "absolute dir" ? configs[1] : configs[0];
        config_table table = config(text);
        fake_system system;
        system.launcher = launcher_kind::console;
        install_source(system, source.first);
        java_runtime found;
        // At this point the home holds only javaw.exe, which must not do for the console launcher.
        EXPECT_FALSE(find_java_runtime(&table, split_launcher_path(launcher_path), system, &found))
            << source.first << ": took " << u8(found.javaw);
        // Takes off the 9 characters of "javaw.exe": C:\Java\own\bin\javaw.exe becomes
        // C:\Java\own\bin\java.exe.
        std::string java = source.second.substr(0, source.second.size() - 9) + "java.exe";
        // javaw.exe stays beside it, so the second search also shows which of the two is chosen.
        system.files.insert(java);
        ASSERT_TRUE(find_java_runtime(&table, split_launcher_path(launcher_path), system, &found)) << source.first;
        EXPECT_EQ(java, u8(found.javaw)) << source.first;
    }
}

// The console launcher turns the order of the native programs round: nuv.exe comes before
// nuvw.exe, both beside the launcher and in the installed VM's folder. A null config is accepted
// and leads to the native VM.
TEST(ConsoleSearch, NativeVmNuvExeFirst)
{
    fake_system system;
    system.launcher = launcher_kind::console;
    system.files = {"C:\\Apps\\Zorbit\\nuvw.exe", "C:\\Apps\\Zorbit\\nuv.exe"};
    EXPECT_EQ(7, launch_vm(L"a", launcher_path, nullptr, system));
    EXPECT_EQ((events{"splash", "run C:\\Apps\\Zorbit\\nuv.exe | C:\\Apps\\Zorbit\\nuv.exe a"}), system.events);

    // Whichever of the two programs the registry names, the choice is the same, because both names
    // are derived from the value and not taken from it.
    for (const char* value : {"\"C:\\Nuv\\nuvw.exe\"", "C:\\Nuv\\nuv.exe"}) {
        fake_system installed;
        installed.launcher = launcher_kind::console;
        installed.registry["HKCR\\NuvFile10\\DLL\\"] = value;
        installed.files = {"C:\\Nuv\\nuvw.exe", "C:\\Nuv\\nuv.exe"};
        EXPECT_EQ(7, launch_vm(L"", launcher_path, nullptr, installed));
        EXPECT_EQ((events{"splash", "run C:\\Nuv\\nuv.exe | C:\\Nuv\\nuv.exe"}), installed.events) << value;
        // Without the console program, the GUI one.
        installed.files = {"C:\\Nuv\\nuvw.exe"};
        // The system is used a second time; without this the first launch's events would still be
        // in the list.
        installed.events.clear();
        EXPECT_EQ(7, launch_vm(L"", launcher_path, nullptr, installed));
        EXPECT_EQ((events{"splash", "run C:\\Nuv\\nuvw.exe | C:\\Nuv\\nuvw.exe"}), installed.events) << value;
    }
}

// A letter with a colon, or two leading backslashes, makes the value stand by itself; anything
// else is put below the launcher's folder. So "d:jre" is left as it is, while "1:\jre" is joined,
// a digit being no drive letter.
TEST(LaunchHelpers, RuntimeDirJavaw)
{
    struct {
        const char* value;
        const char* javaw;
    } cases[] = {
        {"runtime", "C:\\Apps\\Zorbit\\runtime\\bin\\javaw.exe"},
        {"..\\jre", "C:\\Apps\\Zorbit\\..\\jre\\bin\\javaw.exe"},
        {"D:\\jre", "D:\\jre\\bin\\javaw.exe"},
        {"d:jre", "d:jre\\bin\\javaw.exe"},
        {"\\\\server\\share\\jre", "\\\\server\\share\\jre\\bin\\javaw.exe"},
        // One backslash is no drive and no share: below the launcher, as given.
        {"\\jre", "C:\\Apps\\Zorbit\\\\jre\\bin\\javaw.exe"},
        {"1:\\jre", "C:\\Apps\\Zorbit\\1:\\jre\\bin\\javaw.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.javaw, u8(runtime_dir_javaw(w(c.value), L"C:\\Apps\\Zorbit"))) << c.value;
}

// The pair of quotes goes first and then one trailing backslash; the other way round, the
// backslash inside the closing quote would remain. A single quote character is no pair and stays.
TEST(LaunchHelpers, JavaHomeOfEnvironment)
{
    struct {
        const char* value;
        const char* home;
    } cases[] = {
        {"C:\\jdk", "C:\\jdk"},
        {"C:\\jdk\\", "C:\\jdk"},
        {"\"C:\\Program Files\\jdk\\\"", "C:\\Program Files\\jdk"},
        {"C:\\jdk\\\\", "C:\\jdk\\"},  // one backslash only
        {"\"C:\\jdk", "\"C:\\jdk"},    // no pair of quotes
        {"\"", "\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.home, u8(java_home_of_environment(w(c.value)))) << c.value;
}

// The cut is at the last separator of either kind, and that separator is kept so that paths can be
// joined in the same style. Only the last extension goes: b.c.exe gives b.c. A path without a
// separator gives three empty parts, the base name included.
TEST(LaunchHelpers, SplitLauncherPath)
{
    struct {
        const char* path;
        const char *directory, *separator, *base_name;
    } cases[] = {
        {"C:\\Apps\\Zorbit.exe", "C:\\Apps", "\\", "Zorbit"},
        {"C:/a/b.c.exe", "C:/a", "/", "b.c"},
        {"C:\\a/b\\noext", "C:\\a/b", "\\", "noext"},
        {"x.exe", "", "", ""},
    };
    for (const auto& c : cases) {
        launcher_path_parts parts = split_launcher_path(w(c.path));
        EXPECT_EQ(c.directory, u8(parts.directory)) << c.path;
        EXPECT_EQ(c.separator, u8(parts.separator)) << c.path;
        EXPECT_EQ(c.base_name, u8(parts.base_name)) << c.path;
    }
}

// A home below "Program Files" gets its " (x86)" twin as the first candidate. The name must match
// in case and have a separator after it, so "C:\program files\Java" and a bare "C:\Program Files"
// give one candidate, as does a home already in the (x86) folder. Slashes in the home are kept,
// while "\bin\javaw.exe" is added with backslashes.
TEST(LaunchHelpers, JavawCandidates)
{
    using list = std::vector<std::string>;
    struct {
        const char* home;
        list candidates;
    } cases[] = {
        {"C:\\Java\\jre", {"C:\\Java\\jre\\bin\\javaw.exe"}},
        {"C:\\Program Files\\Java\\jre",
         {"C:\\Program Files (x86)\\Java\\jre\\bin\\javaw.exe", "C:\\Program Files\\Java\\jre\\bin\\javaw.exe"}},
        {"C:/Program Files/Java", {"C:/Program Files (x86)/Java\\bin\\javaw.exe", "C:/Program Files/Java\\bin\\javaw.exe"}},
        {"C:\\Program Files (x86)\\Java", {"C:\\Program Files (x86)\\Java\\bin\\javaw.exe"}},
        {"C:\\program files\\Java", {"C:\\program files\\Java\\bin\\javaw.exe"}},
        {"C:\\Program Files", {"C:\\Program Files\\bin\\javaw.exe"}},
        // The first occurrence counts, and a backslash after the name before a slash.
        {"D:\\Program Files\\a\\Program Files\\b",
         {"D:\\Program Files (x86)\\a\\Program Files\\b\\bin\\javaw.exe",
          "D:\\Program Files\\a\\Program Files\\b\\bin\\javaw.exe"}},
        {"D:/Program Files/a\\Program Files\\b",
         {"D:/Program Files/a\\Program Files (x86)\\b\\bin\\javaw.exe",
          "D:/Program Files/a\\Program Files\\b\\bin\\javaw.exe"}},
    };
    for (const auto& c : cases) {
        list candidates;
        for (const std::wstring& candidate : javaw_candidates(w(c.home)))
            candidates.push_back(u8(candidate));
        EXPECT_EQ(c.candidates, candidates) << c.home;
    }
}

// The base is the value without its quotes and its extension, whatever that is: nuv.dll works as
// nuv.exe does. A final "w" is not doubled, so the bases nuvw and nuv give the same two
// candidates, the GUI program first. An empty base still gives "w.exe" and ".exe" here; launch_vm
// has to refuse it.
TEST(LaunchHelpers, InstalledVm)
{
    struct {
        const char* value;
        const char* base;
        const char* first;
        const char* second;
    } cases[] = {
        {"\"C:\\Nuv\\nuvw.exe\"", "C:\\Nuv\\nuvw", "C:\\Nuv\\nuvw.exe", "C:\\Nuv\\nuv.exe"},
        {"C:\\Nuv\\nuv.exe", "C:\\Nuv\\nuv", "C:\\Nuv\\nuvw.exe", "C:\\Nuv\\nuv.exe"},
        {"C:\\Nuv\\nuv.dll", "C:\\Nuv\\nuv", "C:\\Nuv\\nuvw.exe", "C:\\Nuv\\nuv.exe"},
        {"\"", "", "w.exe", ".exe"},
        {".exe", "", "w.exe", ".exe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.base, u8(installed_vm_base(w(c.value)))) << c.value;
        // Starts from the base in the table, not from the result above, so that a mistake in one
        // function does not show up as a failure of the other.
        EXPECT_EQ((std::vector<std::wstring>{w(c.first), w(c.second)}), installed_vm_candidates(w(c.base)))
            << c.value;
    }
}

// A space or a tab in the program's path brings quotes, and empty arguments leave no space at the
// end.
TEST(LaunchHelpers, NativeCommandLine)
{
    EXPECT_EQ(L"C:\\Nuv\\nuvw.exe", native_command_line(L"C:\\Nuv\\nuvw.exe", L""));
    EXPECT_EQ(L"C:\\Nuv\\nuvw.exe a b", native_command_line(L"C:\\Nuv\\nuvw.exe", L"a b"));
    EXPECT_EQ(L"\"C:\\My Nuv\\nuvw.exe\" a", native_command_line(L"C:\\My Nuv\\nuvw.exe", L"a"));
    EXPECT_EQ(L"\"C:\\Tab\tNuv\\nuvw.exe\"", native_command_line(L"C:\\Tab\tNuv\\nuvw.exe", L""));
}

// The options file beside the copy, on the Java route: where its options
// go, how its text is read, and what is ignored (with a warning); and the
// variables in its lines and in JavaVMParameters.
const std::string options_file = "C:\\Apps\\Zorbit\\Zorbit.vmoptions";

// What read_file will find at the options file's path: nothing, a regular file, a directory, or a
// file it cannot read.
enum class file_kind { none, file, folder, unreadable };

// One launch over the Java route and all that it must show: the command line, the outcome handed
// to found_vm_options, and the notes.
struct options_case {
    const char* name;
    file_kind kind;
    std::string bytes;
    std::string params;   // JavaVMParameters
    // Begins right after the class path's trailing space. With no JavaVMParameters the first
    // option of the file brings its own space, so the text starts with one, as in " -Da=1 -Db=2
    // -Dc=3".
    std::string between;  // the command line between the class path and " Nuv "
    std::string outcome;  // the fact of the file after its name; ": read" adds the size
    std::vector<std::pair<std::string, std::string>> options;  // given, expanded
    // The texts as the outcome holds them; the notes have "warning: " in front.
    std::vector<std::string> warnings;
};

// The spaces force quoting, and the last character takes two units in UTF-16, so a conversion that
// goes through the ANSI code page or counts single units would show.
const char user_w[] = "\xC5\x81ukasz W\xC4\x85s \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";  // Łukasz Wąs 日本 😀

// The Java route of the copy at path, its options file as the case has it.
fake_system run_with_options(const options_case& c, const wchar_t* path = launcher_path)
{
    fake_system system;
    system.install_java("C:\\Java\\jre");
    launcher_path_parts parts = split_launcher_path(path);
    system.files = {javaw, u8(parts.directory) + "\\nuv.jar"};
    // The path is worked out by the launcher's own function, so that the helper serves any
    // launcher path; expect_options checks the result against a written-out name.
    std::string file = u8(vm_options_file(parts));
    if (c.kind == file_kind::file)
        system.contents[file] = c.bytes;
    else if (c.kind == file_kind::folder)
        system.folders.insert(file);
    else if (c.kind == file_kind::unreadable)
        system.unreadable.insert(file);
    // Replaces the whole map. NOT_SET must stay out of it, since the cases for unset variables
    // rest on that.
    system.variables = {{"PROXY", "proxy.example:8080"}, {"USER_W", user_w}};
    config_table table = config("UseJavaVM=true" + (c.params.empty() ? "" : "|JavaVMParameters=" + c.params));
    // An EXPECT, because an ASSERT returns without a value and cannot be used in a function that
    // returns the system.
    EXPECT_EQ(7, launch_vm(L"a", path, &table, system)) << c.name;
    return system;
}

// The files read but the runtimes' release files, which the search reads for
// their versions.
std::vector<std::string> reads_but_releases(const std::vector<std::string>& reads)
{
    std::vector<std::string> kept;
    // "\release" has 8 characters. The size is tested first, since for a shorter name size() - 8
    // would wrap round and compare would throw.
    for (const auto& r : reads)
        if (r.size() < 8 || r.compare(r.size() - 8, 8, "\\release") != 0)
            kept.push_back(r);
    return kept;
}

// Counts notes equal to the whole text. Comparing with 1 shows both that a fact is told and that
// it is not told twice.
size_t count_of(const std::vector<std::string>& notes, const std::string& note)
{
    return size_t(std::count(notes.begin(), notes.end(), note));
}

// Holds one case against each place where the options show: the command line, the file reads, the
// outcome and the notes. A failed ASSERT leaves only this function, so the caller's loop goes on
// with the next case.
void expect_options(const options_case& c)
{
    SCOPED_TRACE(c.name);
    fake_system system = run_with_options(c);
    EXPECT_EQ((events{"splash", "run " + javaw + " | " + javaw + java_line_tail + c.between + " Nuv a"}), system.events);
    // The options file must be read exactly once, even when it is missing or cannot be used.
    EXPECT_EQ(std::vector<std::string>{options_file}, reads_but_releases(system.reads));
    ASSERT_EQ(1u, system.vm_options.size());
    const vm_options_outcome& told = system.vm_options[0];
    EXPECT_EQ(options_file, u8(told.file));
    // A missing file and a file that was refused both count as not read; the notes tell them
    // apart.
    EXPECT_EQ(c.outcome == ": read", told.read);
    std::vector<std::pair<std::string, std::string>> options;
    for (const auto& o : told.options)
        options.emplace_back(u8(o.given), u8(o.expanded));
    EXPECT_EQ(c.options, options);
    EXPECT_EQ(c.warnings, told.warnings);
    // The log and explain tell the same: the file, each option, each warning.
    bool warned = c.outcome.rfind(": not read", 0) == 0;
    // The size told is that of the raw bytes, with any byte-order mark and ignored comments. A
    // missing file is no warning and is told under "vm options: ", while a refused one is told
    // under "warning: ".
    std::string outcome = c.outcome == ": read" ? ": read, " + std::to_string(c.bytes.size()) + " bytes" : c.outcome;
    EXPECT_EQ(1u, count_of(system.notes, (warned ? "warning: " : "vm options: ") + options_file + outcome));
    for (const auto& o : c.options)
        EXPECT_EQ(1u, count_of(system.notes, "vm options: option \"" + o.first + "\" expanded: \"" + o.second + "\""));
    for (const auto& warning : c.warnings)
        EXPECT_EQ(1u, count_of(system.notes, "warning: " + warning));
}

// Fills with "#" and closes with a line break, so what is added is one comment line without an
// option: padded_to("a\n", 5) gives "a\n##\n". A text that is already long enough comes back
// unchanged.
std::string padded_to(std::string text, size_t size)
{
    while (text.size() < size)
        text += text.size() + 1 < size ? '#' : '\n';
    return text;
}

TEST(VmOptionsFile, OptionsAfterJavaVmParametersAsTheFileHoldsThem)
{
    const std::string bom = "\xEF\xBB\xBF";
    // The mark and the option take 10 bytes and the comment line the rest, so the option is read
    // only if the whole 65,536 bytes are accepted. One more line break makes the file too large.
    const std::string full = padded_to(bom + "-Xmx2g\n", 65536);
    using k = file_kind;
    // Texts with a 0 byte are given with their length, 10 and 17, because a plain literal would
    // end at the first 0. In the case with spaces the last backslash is doubled inside the quotes;
    // otherwise it would escape the closing quote.
    const options_case cases[] = {
        {"absent: the line of today", k::none, "", "-Xmx1g -Da=b", "-Xmx1g -Da=b", ": missing", {}, {}},
        {"absent, no parameters", k::none, "", "", "", ": missing", {}, {}},
        {"empty", k::file, "", "-Xmx1g", "-Xmx1g", ": read", {}, {}},
        {"comments and blank lines", k::file, "# heap\r\n\r\n   \n\t-Xmx2g  \n  # -Xmx8g\n", "-Xmx1g", "-Xmx1g -Xmx2g",
         ": read", {{"-Xmx2g", "-Xmx2g"}}, {}},
        {"byte-order mark", k::file, bom + "-Dname=caf\xC3\xA9\n", "", " -Dname=caf\xC3\xA9", ": read",
         {{"-Dname=caf\xC3\xA9", "-Dname=caf\xC3\xA9"}}, {}},
        {"CRLF and LF", k::file, "-Da=1\r\n-Db=2\n-Dc=3", "", " -Da=1 -Db=2 -Dc=3", ": read",
         {{"-Da=1", "-Da=1"}, {"-Db=2", "-Db=2"}, {"-Dc=3", "-Dc=3"}}, {}},
        {"ANSI text", k::file, "-Dname=caf\xE9\r\n-Dsign=\x80\r\n", "", " -Dname=caf\xC3\xA9 -Dsign=\xE2\x82\xAC",
         ": read", {{"-Dname=caf\xC3\xA9", "-Dname=caf\xC3\xA9"}, {"-Dsign=\xE2\x82\xAC", "-Dsign=\xE2\x82\xAC"}},
         {}},
        {"an option with spaces and one with a quote", k::file, "-Dp=C:\\Program Files\\Acme\\\n-Dq=say \"hi\"\n",
         "-Xmx1g", "-Xmx1g \"-Dp=C:\\Program Files\\Acme\\\\\" \"-Dq=say \\\"hi\\\"\"", ": read",
         {{"-Dp=C:\\Program Files\\Acme\\", "-Dp=C:\\Program Files\\Acme\\"}, {"-Dq=say \"hi\"", "-Dq=say \"hi\""}}, {}},
        {"after JavaVMParameters: the file's -Xmx last", k::file, "-Xmx2g\n", "-Xmx1g -Da=b", "-Xmx1g -Da=b -Xmx2g",
         ": read", {{"-Xmx2g", "-Xmx2g"}}, {}},
        {"65,536 bytes, the mark included", k::file, full, "-Xmx1g", "-Xmx1g -Xmx2g", ": read",
         {{"-Xmx2g", "-Xmx2g"}}, {}},
        {"65,537 bytes", k::file, full + "\n", "-Xmx1g", "-Xmx1g", ": not read: it is larger than 65536 bytes", {},
         {options_file + ": not read: it is larger than 65536 bytes"}},
        {"a directory of that name", k::folder, "", "-Xmx1g", "-Xmx1g", ": not read: it is not a regular file", {},
         {options_file + ": not read: it is not a regular file"}},
        {"UTF-16 as Notepad and PowerShell save it", k::file, std::string("\xFF\xFE-\0X\0\r\0\n\0", 10), "",
         " -X", ": read", {{"-X", "-X"}}, {}},
        {"a 0 byte: that option left out", k::file, std::string("-Dbad=a\0b\n-Xmx2g\n", 17), "-Xmx1g", "-Xmx1g -Xmx2g",
         ": read", {{"-Xmx2g", "-Xmx2g"}}, {options_file + ": an option holding a 0 character is left out"}},
        {"a file that cannot be read", k::unreadable, "", "-Xmx1g", "-Xmx1g", ": not read: it cannot be read", {},
         {options_file + ": not read: it cannot be read"}},
    };
    for (const auto& c : cases)
        expect_options(c);
}

// The two places differ in quoting. A line of the file is one option, so -Duser=%USER_W% is quoted
// once its value brings spaces. JavaVMParameters are a ready piece of command line: values go in
// as they are and quotes must already be there.
TEST(VmOptionsFile, VariablesInTheFileAndInJavaVmParameters)
{
    using k = file_kind;
    const std::string folder = "C:\\Apps\\Zorbit", self = "C:\\Apps\\Zorbit\\Zorbit.exe";
    // The warning names the variable and the whole option, while for JavaVMParameters it names
    // only the setting. In both places the text stays as written and the VM is still started.
    const std::string unset_in_file = "%NOT_SET% in the option \"-Dx=%NOT_SET%\" is not set: left as written";
    const options_case cases[] = {
        // In the file: each line one option, quoted after expansion when it must be.
        {"EXEDIR", k::file, "-Dapp.home=%EXEDIR%\n", "", " -Dapp.home=" + folder, ": read",
         {{"-Dapp.home=%EXEDIR%", "-Dapp.home=" + folder}}, {}},
        {"EXEFILE in any case", k::file, "-Dself=%exeFile%", "", " -Dself=" + self, ": read",
         {{"-Dself=%exeFile%", "-Dself=" + self}}, {}},
        {"a set variable", k::file, "-Dproxy=%PROXY%", "", " -Dproxy=proxy.example:8080", ": read",
         {{"-Dproxy=%PROXY%", "-Dproxy=proxy.example:8080"}}, {}},
        {"an unset variable", k::file, "-Dx=%NOT_SET%", "", " -Dx=%NOT_SET%", ": read",
         {{"-Dx=%NOT_SET%", "-Dx=%NOT_SET%"}}, {unset_in_file}},
        {"%% and a lone %", k::file, "-Dratio=50%%\n-Dtail=5%\n", "", " -Dratio=50% -Dtail=5%", ": read",
         {{"-Dratio=50%%", "-Dratio=50%"}, {"-Dtail=5%", "-Dtail=5%"}}, {}},
        {"outside the ANSI code page, quoted for its spaces", k::file, "-Duser=%USER_W%", "",
         " \"-Duser=" + std::string(user_w) + "\"", ": read", {{"-Duser=%USER_W%", "-Duser=" + std::string(user_w)}},
         {}},
        // In JavaVMParameters: put in as text, quoted by its author.
        {"EXEDIR in the parameters", k::none, "", "-Dapp.home=%EXEDIR% -Dself=%EXEFILE%",
         "-Dapp.home=" + folder + " -Dself=" + self, ": missing", {}, {}},
        {"quoted by its author", k::none, "", "\"-Duser=%USER_W%\" -Dproxy=%PROXY%",
         "\"-Duser=" + std::string(user_w) + "\" -Dproxy=proxy.example:8080", ": missing", {}, {}},
        {"unset, %% and a lone % in the parameters", k::none, "", "-Dx=%NOT_SET% -Dr=50%% -Dt=5%",
         "-Dx=%NOT_SET% -Dr=50% -Dt=5%", ": missing", {},
         {"%NOT_SET% in JavaVMParameters is not set: left as written"}},
        {"both", k::file, "-Dx=%NOT_SET%", "-Dhome=%EXEDIR%", "-Dhome=" + folder + " -Dx=%NOT_SET%",
         ": read", {{"-Dx=%NOT_SET%", "-Dx=%NOT_SET%"}}, {unset_in_file}},
    };
    for (const auto& c : cases)
        expect_options(c);
}

// A parameter that a variable changed is told as given and as expanded.
TEST(VmOptionsFile, ExpandedParametersAreTold)
{
    // Only the parameters matter here; run_with_options does not look at the expected command line
    // or outcome, so they stay empty.
    options_case c{"parameters", file_kind::none, "", "-Dhome=%EXEDIR%", "", "", {}, {}};
    fake_system system = run_with_options(c);
    EXPECT_EQ(1u, count_of(system.notes, "vm options: JavaVMParameters \"-Dhome=%EXEDIR%\" expanded: \"-Dhome=C:\\Apps\\Zorbit\""));
    c.params = "-Xmx1g";
    system = run_with_options(c);
    // Parameters that expansion leaves alone must not be mentioned in any note.
    EXPECT_EQ(0, std::count_if(system.notes.begin(), system.notes.end(),
                               [](const std::string& n) { return n.find("JavaVMParameters") != std::string::npos; }));
}

// A copy in a folder outside the ANSI code page names it whole.
TEST(VmOptionsFile, FolderOutsideTheAnsiCodePage)
{
    // The same folder is written here in UTF-16 terms and below in UTF-8 bytes; the two must be
    // changed together. The base name Acme also gives Acme-lib and Acme.vmoptions.
    const wchar_t path[] = L"C:\\Users\\\u0141ukasz \u65e5\u672c\\Acme\\Acme.exe";
    options_case c{"folder", file_kind::file, "-Dapp.home=%EXEDIR%", "", "", "", {}, {}};
    fake_system system = run_with_options(c, path);
    ASSERT_EQ(2u, system.events.size());
    const std::string folder = "C:\\Users\\\xC5\x81ukasz \xE6\x97\xA5\xE6\x9C\xAC\\Acme";
    EXPECT_EQ(std::vector<std::string>{folder + "\\Acme.vmoptions"}, reads_but_releases(system.reads));
    // Looks for the end of the class path together with the option, which is quoted for the space
    // in the folder. The two spaces between them come from the empty JavaVMParameters.
    EXPECT_NE(std::string::npos, system.events[1].find("\\Acme-lib\\*\"  \"-Dapp.home=" + folder + "\" Nuv a"))
        << system.events[1];
}

// The native VM takes no VM options: the file is not read, and that is told.
TEST(VmOptionsFile, NativeRouteReadsNoOptions)
{
    fake_system system;
    system.files = {"C:\\Apps\\Zorbit\\nuv.exe"};
    // The file is there and readable, so an attempt to read it would succeed and appear in reads.
    system.contents[options_file] = "-Xmx2g\n";
    config_table table = config("JavaVMParameters=-Xmx1g");
    EXPECT_EQ(7, launch_vm(L"a", launcher_path, &table, system));
    EXPECT_EQ((events{"splash", "run C:\\Apps\\Zorbit\\nuv.exe | C:\\Apps\\Zorbit\\nuv.exe a"}), system.events);
    EXPECT_TRUE(reads_but_releases(system.reads).empty());
    EXPECT_EQ(1u, count_of(system.notes, "vm options: " + options_file + ": not used: the native VM takes no VM options"));
    // The native route still reports an outcome with the file's path, only with read left false.
    ASSERT_EQ(1u, system.vm_options.size());
    EXPECT_FALSE(system.vm_options[0].read);
    EXPECT_EQ(options_file, u8(system.vm_options[0].file));

    // A Java VM that cannot start: the native one after it gets none either.
    fake_system fallback;
    fallback.install_java("C:\\Java\\jre");
    fallback.files = {javaw, "C:\\Apps\\Zorbit\\nuv.jar", "C:\\Apps\\Zorbit\\nuv.exe"};
    // Java is found and gets the file's options on its command line before its start fails, so one
    // launch passes through both routes.
    fallback.unstartable = {javaw};
    fallback.contents[options_file] = "-Xmx2g\n";
    table = config("UseJavaVM=true");
    EXPECT_EQ(7, launch_vm(L"a", launcher_path, &table, fallback));
    EXPECT_EQ((events{"splash", "run " + javaw + " | " + javaw + java_line_tail + " -Xmx2g Nuv a",
                      "run C:\\Apps\\Zorbit\\nuv.exe | C:\\Apps\\Zorbit\\nuv.exe a"}),
              fallback.events);
    // The first outcome belongs to the Java attempt and the second to the native VM, which is the
    // one that must say the file was not read.
    ASSERT_EQ(2u, fallback.vm_options.size());
    EXPECT_FALSE(fallback.vm_options[1].read);
}

}  // namespace
