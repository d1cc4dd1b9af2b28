// The Java runtime search, one step at a time: a program found, a JavaSoft
// key, its version subkeys, the vendors' keys, the folders of PATH. Each
// step tells what it looked at; each program found is told as a candidate
// with its version, kind and verdict.
#pragma once

#include <string>
#include <vector>

#include "java_version.h"
#include "launch.h"

// "a 64-bit program", "no 32-bit or 64-bit program".
std::string program_kind_text(int bits);

// "HKEY_LOCAL_MACHINE\KEY (64-bit view)", "HKEY_CURRENT_USER\KEY".
std::string registry_source(registry_root root, const std::wstring& key);

class runtime_search {
public:
    // Looks for the program of the launcher's kind (java_program_name).
    runtime_search(launch_system& system, int wanted_bits, const java_range& range, java_runtime* found);

    const wchar_t* program() const { return program_; }
    const std::string& program_u8() const { return program_u8_; }

    // Taken when it exists, is no directory and qualifies: of the kind
    // JavaVMBits asks, of a version in the range. key_version: the version
    // the registry names it by, used when it has no release file.
    bool take(const std::wstring& program, const std::string& source, const std::string& key_version = "");

    // The program of a Java home's bin folder.
    bool take_home(const std::wstring& home, const std::string& source, const std::string& key_version = "");

    // CurrentVersion, then JavaHome of that version, of one key.
    bool registry_key(registry_root root, const std::wstring& key, bool x86_rule);

    // JavaHome of each version subkey, highest version first, but the one
    // CurrentVersion names (registry_key tried it).
    bool version_subkeys(registry_root root, const std::wstring& key);

    // The vendors' keys of one view (or HKEY_CURRENT_USER).
    bool vendor_keys(registry_root root);

    // The folders of PATH, in order.
    bool path_folders();

    void note(const std::string& fact);

private:
    std::string version_of(const std::wstring& program, const std::string& key_version);

    launch_system& system_;
    int wanted_bits_;
    java_range range_;
    const wchar_t* program_;
    std::string program_u8_;
    java_runtime* found_;
};
