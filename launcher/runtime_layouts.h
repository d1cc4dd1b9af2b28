// Where today's Java installers leave a runtime: the registry layouts of
// each vendor, the order of version subkeys, the folders of PATH, and the
// release file beside a runtime's bin folder. Pure.
#pragma once

#include <string>
#include <vector>

#include "java_version.h"

// One vendor key: SOFTWARE\<key>\<prefix><version><suffix>\<below>, value
// <value>, the runtime's home.
struct vendor_key {
    std::wstring key;
    const char* prefix;
    const char* suffix;
    std::vector<const wchar_t*> below;  // tried in order; empty: the version subkey itself
    const wchar_t* value;
    bool not_in_64_view;                // written by 32-bit installers only
};

// Vendors in the order they are searched, a vendor's JDK before its JRE.
const std::vector<vendor_key>& vendor_keys();

struct version_subkey {
    std::wstring name;
    java_version version;
};

// The subkeys whose names are prefix, a version and suffix, highest version
// first (names of the same version keep their order).
std::vector<version_subkey> versions_highest_first(const std::vector<std::wstring>& subkeys,
                                                   const std::string& prefix, const std::string& suffix);

// An installer's Path or InstallationPath without its trailing backslash.
std::wstring home_of_value(const std::wstring& value);

// "<home>\release" for a program at <home>\bin\<name>; empty for a program
// in a folder not named bin.
std::wstring release_file_of(const std::wstring& program);

// The folders of a PATH value in order: split at ';', quotes dropped, empty
// entries left out, a trailing backslash dropped.
std::vector<std::wstring> path_folders(const std::wstring& value);

// ASCII of a registry name; other characters become '?', which no version holds.
std::string ascii_of(const std::wstring& text);
