// A launcher copy installed as <folder>\Zorbit.exe, with a Java runtime, a
// native VM and NuvFile10\DLL set up as a test asks; the registry settings go
// with the test. Tests using it run one at a time: the keys are the system's.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rig/launcher_rig.h"

const char java_key[] = "SOFTWARE\\JavaSoft\\Java Runtime Environment";
const char java_version[] = "nuv-test";

class LauncherSearch : public ::testing::Test {
protected:
    // A JAVA_HOME of the machine running the tests is no runtime of theirs.
    void SetUp() override
    {
        set_vm_exit_code(0);
        SetEnvironmentVariableA("JAVA_HOME", nullptr);
    }

    // Later settings may live in keys the earlier ones made.
    void TearDown() override
    {
        while (!settings.empty())
            settings.pop_back();
        while (!settings_64.empty())
            settings_64.pop_back();
    }

    void install_launcher(const char* copy)
    {
        ASSERT_TRUE(install(copy, launcher));
    }

    // A Java runtime at home, with a stand-in javaw.exe unless told otherwise.
    void install_java(const std::string& home, bool with_javaw = true)
    {
        if (with_javaw) {
            ASSERT_TRUE(install("vm_standin.exe", home + "\\bin\\javaw.exe"));
        }
        settings.push_back(std::make_unique<registry_setting>(HKEY_LOCAL_MACHINE, java_key,
                                                              "CurrentVersion", java_version));
        settings.push_back(std::make_unique<registry_setting>(
            HKEY_LOCAL_MACHINE, std::string(java_key) + "\\" + java_version, "JavaHome", home));
        for (auto& setting : settings)
            ASSERT_TRUE(setting->ok());
    }

    // A 64-bit Java runtime at home registered under SOFTWARE\JavaSoft\<key>
    // of the 64-bit registry view only.
    void install_java_64(const std::string& key, const std::string& home)
    {
        ASSERT_TRUE(install(VM_STANDIN64, home + "\\bin\\javaw.exe"));
        std::string path = "SOFTWARE\\JavaSoft\\" + key;
        settings_64.push_back(std::make_unique<registry_64_setting>(path, "CurrentVersion", java_version));
        ASSERT_TRUE(settings_64.back()->ok()) << path << " is not in the 64-bit view alone";
        settings_64.push_back(
            std::make_unique<registry_64_setting>(path + "\\" + java_version, "JavaHome", home));
        ASSERT_TRUE(settings_64.back()->ok()) << path << "\\" << java_version << " is not in the 64-bit view alone";
    }

    void set_installed_vm(const std::string& value)
    {
        settings.push_back(
            std::make_unique<registry_setting>(HKEY_CLASSES_ROOT, "NuvFile10\\DLL", nullptr, value));
        ASSERT_TRUE(settings.back()->ok());
    }

    DWORD run(const std::wstring& user_text)
    {
        return run_to_end(launcher, L"\"" + wide(launcher) + L"\" " + user_text);
    }

    std::string class_path(const std::string& jar)
    {
        return "\"" + jar + ";" + folder.path() + "\\lib\\*;" + folder.path() + "\\Zorbit-lib\\*\"";
    }

    temp_folder folder;
    temp_folder java{"nuvjre"};
    std::string launcher = folder / "Zorbit.exe";
    std::string nuvw = folder / "nuvw.exe";
    std::string javaw = java / "bin\\javaw.exe";
    std::vector<std::unique_ptr<registry_setting>> settings;
    std::vector<std::unique_ptr<registry_64_setting>> settings_64;
};
