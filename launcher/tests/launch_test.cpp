// Choosing and starting the VM, against a system of our own.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "launch.h"

namespace {

class fake_system : public launch_system {
public:
    bool is_file(const std::string& path) override { return files.count(path) > 0; }

    bool read_registry(registry_root root, const std::string& key, const char* value,
                       std::string* text) override
    {
        std::string name = (root == registry_root::local_machine ? "HKLM\\" : "HKCR\\") + key +
                           "\\" + (value ? value : "");
        auto found = registry.find(name);
        if (found == registry.end())
            return false;
        *text = found->second;
        return true;
    }

    void show_splash() override { events.push_back("splash"); }

    bool run(const std::string& program, const std::string& command_line, int* exit_code) override
    {
        events.push_back("run " + program + " | " + command_line);
        if (unstartable.count(program))
            return false;
        *exit_code = vm_exit_code;
        return true;
    }

    void show_error(const char* text, const char* title) override
    {
        events.push_back(std::string("error ") + title + ": " + text);
    }

    void install_java(const std::string& home)
    {
        registry["HKLM\\SOFTWARE\\JavaSoft\\Java Runtime Environment\\CurrentVersion"] = "1.8";
        registry["HKLM\\SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.8\\JavaHome"] = home;
    }

    std::set<std::string> files;
    std::map<std::string, std::string> registry;
    std::set<std::string> unstartable;
    std::vector<std::string> events;
    int vm_exit_code = 7;
};

config_table config(const std::string& text) { return parse_config(text.data(), text.size()); }

const char launcher_path[] = "C:\\Apps\\Zorbit\\Zorbit.exe";
const std::string javaw = "C:\\Java\\jre\\bin\\javaw.exe";
const std::string java_line_tail =
    " -cp \"C:\\Apps\\Zorbit\\nuv.jar;C:\\Apps\\Zorbit\\lib\\*;C:\\Apps\\Zorbit\\Zorbit-lib\\*\" ";

using events = std::vector<std::string>;

TEST(LaunchVm, JavaRuntimeWithItsClassPath)
{
    fake_system system;
    system.install_java("C:\\Java\\jre");
    system.files = {javaw, "C:\\Apps\\Zorbit\\nuv.jar", "C:\\Apps\\Zorbit\\Zorbit.nuv"};
    config_table table = config("UseJavaVM=true|JavaVMParameters=-Xmx1g -Da=b");
    EXPECT_EQ(7, launch_vm("Zorbit.nuv  a", launcher_path, &table, system));
    EXPECT_EQ((events{"splash", "run " + javaw + " | " + javaw + java_line_tail +
                                    "-Xmx1g -Da=b Nuv \"C:\\Apps\\Zorbit\\Zorbit.nuv\" a"}),
              system.events);
}

TEST(LaunchVm, JavaRuntimeThatCannotStartFallsBackToTheNativeVm)
{
    fake_system system;
    system.install_java("C:\\Java\\jre");
    system.files = {javaw, "C:\\Apps\\Zorbit\\nuv.jar", "C:\\Apps\\Zorbit\\nuv.exe"};
    system.unstartable = {javaw};
    config_table table = config("UseJavaVM=true");
    EXPECT_EQ(7, launch_vm("a", launcher_path, &table, system));
    EXPECT_EQ((events{"splash", "run " + javaw + " | " + javaw + java_line_tail + " Nuv a",
                      "run C:\\Apps\\Zorbit\\nuv.exe | C:\\Apps\\Zorbit\\nuv.exe a"}),
              system.events);
}

TEST(LaunchVm, JarOfTheInstalledVm)
{
    fake_system system;
    system.install_java("C:\\Java\\jre");
    system.registry["HKCR\\NuvFile10\\DLL\\"] = "\"C:\\Nuv VM\\nuvw.exe\"";
    system.files = {javaw, "C:\\Nuv VM\\nuv.jar"};
    config_table table = config("UseJavaVM=true");
    EXPECT_EQ(7, launch_vm("", launcher_path, &table, system));
    ASSERT_EQ(2u, system.events.size());
    EXPECT_EQ("run " + javaw + " | " + javaw +
                  " -cp \"C:\\Nuv VM\\nuv.jar;C:\\Apps\\Zorbit\\lib\\*;C:\\Apps\\Zorbit\\Zorbit-lib\\*\"  Nuv ",
              system.events[1]);
}

TEST(LaunchVm, WithoutAJarTheNativeVmRuns)
{
    fake_system system;
    system.install_java("C:\\Java\\jre");
    system.registry["HKCR\\NuvFile10\\DLL\\"] = "C:\\Nuv\\nuvw.exe";
    system.files = {javaw, "C:\\Nuv\\nuv.exe"};
    config_table table = config("UseJavaVM=true");
    EXPECT_EQ(7, launch_vm("a", launcher_path, &table, system));
    EXPECT_EQ((events{"splash", "run C:\\Nuv\\nuv.exe | C:\\Nuv\\nuv.exe a"}), system.events);
}

TEST(LaunchVm, UnknownOwnPathSkipsJavaAndTheLaunchersFolder)
{
    fake_system system;
    system.install_java("C:\\Java\\jre");
    system.registry["HKCR\\NuvFile10\\DLL\\"] = "C:\\Program Files\\Nuv\\nuv.exe";
    system.files = {javaw, "C:\\Program Files\\Nuv\\nuvw.exe", "Zorbit.nuv"};
    config_table table = config("UseJavaVM=true");
    EXPECT_EQ(7, launch_vm("Zorbit.nuv", nullptr, &table, system));
    EXPECT_EQ((events{"splash", "run C:\\Program Files\\Nuv\\nuvw.exe | "
                                "\"C:\\Program Files\\Nuv\\nuvw.exe\" Zorbit.nuv"}),
              system.events);
}

TEST(LaunchVm, WhatLiesBesideTheLauncherComesBeforeTheInstalledVm)
{
    fake_system system;
    system.install_java("C:\\Java\\jre");
    system.registry["HKCR\\NuvFile10\\DLL\\"] = "C:\\Nuv\\nuvw.exe";
    system.files = {javaw, "C:\\Apps\\Zorbit\\nuv.jar", "C:\\Nuv\\nuv.jar",
                    "C:\\Apps\\Zorbit\\nuv.exe", "C:\\Nuv\\nuvw.exe"};
    system.unstartable = {javaw};
    config_table table = config("UseJavaVM=true");
    EXPECT_EQ(7, launch_vm("a", launcher_path, &table, system));
    EXPECT_EQ((events{"splash", "run " + javaw + " | " + javaw + java_line_tail + " Nuv a",
                      "run C:\\Apps\\Zorbit\\nuv.exe | C:\\Apps\\Zorbit\\nuv.exe a"}),
              system.events);
}

TEST(LaunchVm, NativeVmTurnedOffLeavesTheJavaRouteAlone)
{
    fake_system system;
    system.install_java("C:\\Java\\jre");
    system.files = {javaw, "C:\\Apps\\Zorbit\\nuv.jar"};
    config_table table = config("UseNativeVM=false|UseJavaVM=true");
    EXPECT_EQ(7, launch_vm("a", launcher_path, &table, system));
    EXPECT_EQ((events{"splash", "run " + javaw + " | " + javaw + java_line_tail + " Nuv a"}),
              system.events);
}

TEST(LaunchVm, InstalledVmValueWithoutAPathNamesNoFile)
{
    for (const char* value : {"\"", "\"\"", ".exe", "\"nuv\""}) {
        fake_system system;
        system.install_java("C:\\Java\\jre");
        system.registry["HKCR\\NuvFile10\\DLL\\"] = value;
        // What an empty path would name in the current directory.
        system.files = {javaw, "nuv.jar", "w.exe", ".exe"};
        config_table table = config("UseJavaVM=true");
        EXPECT_EQ(-1, launch_vm("a", launcher_path, &table, system)) << value;
        EXPECT_EQ((events{"splash", "error Nuv Launcher Error: Cannot find Nuv VM Executable"}),
                  system.events)
            << value;
    }
}

struct error_case {
    const char* name;
    const char* config;
    bool java_installed;
    const char* nuv_file_value;  // null: no key
    bool native_startable;
    const char* error;
};

class LaunchVmError : public ::testing::TestWithParam<error_case> {};

TEST_P(LaunchVmError, OneMessageAndMinusOne)
{
    const error_case& c = GetParam();
    fake_system system;
    if (c.java_installed)
        system.install_java("C:\\Java\\jre");
    if (c.nuv_file_value)
        system.registry["HKCR\\NuvFile10\\DLL\\"] = c.nuv_file_value;
    system.files = {javaw, "C:\\Nuv\\nuv.exe"};
    if (!c.native_startable)
        system.unstartable = {"C:\\Nuv\\nuv.exe"};
    config_table table = config(c.config);
    EXPECT_EQ(-1, launch_vm("a", launcher_path, &table, system));
    ASSERT_FALSE(system.events.empty());
    EXPECT_EQ("splash", system.events.front());
    EXPECT_EQ(c.error, system.events.back());
}

const char no_java[] = "error Program Launcher Error: Cannot find installed Java runtime.";
const char no_vm[] = "error Nuv Launcher Error: Cannot find Nuv VM Executable";
const char vm_fails[] = "error Nuv Launcher Error: Cannot run Nuv VM Executable";

INSTANTIATE_TEST_SUITE_P(Cases, LaunchVmError, ::testing::Values(
    error_case{"NoJavaNoNative", "UseJavaVM=true|UseNativeVM=false", false, "C:\\Nuv\\nuv.exe", true, no_java},
    error_case{"JavaWithoutJar", "UseJavaVM=true|UseNativeVM=false", true, nullptr, true, no_java},
    error_case{"JavaNeverTried", "UseNativeVM=false", true, "C:\\Nuv\\nuv.exe", true, no_java},
    error_case{"NoInstalledVm", "", false, nullptr, true, no_vm},
    error_case{"InstalledVmMissing", "", false, "C:\\Other\\nuv.exe", true, no_vm},
    error_case{"ValueTooShort", "", false, "\"", true, no_vm},
    error_case{"VmCannotStart", "UseNativeVM=False", false, "C:\\Nuv\\nuv.exe", false, vm_fails}),
    [](const auto& info) { return std::string(info.param.name); });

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
        launcher_path_parts parts = split_launcher_path(c.path);
        EXPECT_EQ(c.directory, parts.directory) << c.path;
        EXPECT_EQ(c.separator, parts.separator) << c.path;
        EXPECT_EQ(c.base_name, parts.base_name) << c.path;
    }
}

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
    for (const auto& c : cases)
        EXPECT_EQ(c.candidates, javaw_candidates(c.home)) << c.home;
}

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
        EXPECT_EQ(c.base, installed_vm_base(c.value)) << c.value;
        EXPECT_EQ((std::vector<std::string>{c.first, c.second}), installed_vm_candidates(c.base))
            << c.value;
    }
}

TEST(LaunchHelpers, NativeCommandLine)
{
    EXPECT_EQ("C:\\Nuv\\nuvw.exe", native_command_line("C:\\Nuv\\nuvw.exe", ""));
    EXPECT_EQ("C:\\Nuv\\nuvw.exe a b", native_command_line("C:\\Nuv\\nuvw.exe", "a b"));
    EXPECT_EQ("\"C:\\My Nuv\\nuvw.exe\" a", native_command_line("C:\\My Nuv\\nuvw.exe", "a"));
    EXPECT_EQ("\"C:\\Tab\tNuv\\nuvw.exe\"", native_command_line("C:\\Tab\tNuv\\nuvw.exe", ""));
}

}  // namespace
