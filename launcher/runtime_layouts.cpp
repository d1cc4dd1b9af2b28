/*
 * Turns what installers leave in the registry and in PATH into plain lists and paths, without
 * reading either itself. The vendor table gives the prefix and suffix by which
 * versions_highest_first picks and orders a key's subkeys, and home_of_value tidies the folder
 * read below one. The only state kept is that table, built on the first call.
 */
#include "runtime_layouts.h"

#include <algorithm>
#include <cwctype>

const std::vector<vendor_key>& vendor_keys()
{
    static const std::vector<vendor_key> keys = [] {
        std::vector<vendor_key> k;
        // Temurin and its forerunners, and IBM's Semeru: one subkey per
        // version, then the VM, then MSI.
        for (const wchar_t* vendor : {L"Eclipse Adoptium", L"AdoptOpenJDK", L"Eclipse Foundation", L"Semeru"}) {
            for (const wchar_t* kind : {L"\\JDK", L"\\JRE"})
                k.push_back({std::wstring(vendor) + kind, "", "", {L"hotspot\\MSI", L"openj9\\MSI"}, L"Path", false});
        }
        k.push_back({L"Microsoft\\JDK", "", "", {L"hotspot\\MSI"}, L"Path", false});
        k.push_back({L"Azul Systems\\Zulu", "zulu-", "", {}, L"InstallationPath", false});
        // The same key as the entry above, listed again because only the subkey's suffix tells the
        // two apart: zulu-17-jre is a name for this entry.
        k.push_back({L"Azul Systems\\Zulu", "zulu-", "-jre", {}, L"InstallationPath", false});
        k.push_back({L"Azul Systems\\Zulu 32-bit", "zulu-", "", {}, L"InstallationPath", true});
        k.push_back({L"Azul Systems\\Zulu 32-bit", "zulu-", "-jre", {}, L"InstallationPath", true});
        k.push_back({L"BellSoft\\Liberica", "jdk-", "", {}, L"InstallationPath", false});
        k.push_back({L"BellSoft\\Liberica", "jre-", "", {}, L"InstallationPath", false});
        return k;
    }();
    return keys;
}

std::string ascii_of(const std::wstring& text)
{
    std::string out;
    // One character comes out for each UTF-16 unit, so a surrogate pair gives two '?'; a zero unit
    // gives '?' as well.
    for (wchar_t c : text)
        out += c > 0 && c < 0x80 ? char(c) : '?';
    return out;
}

std::vector<version_subkey> versions_highest_first(const std::vector<std::wstring>& subkeys,
                                                   const std::string& prefix, const std::string& suffix)
{
    std::vector<version_subkey> found;
    for (const auto& name : subkeys) {
        java_version v = key_version(ascii_of(name), prefix, suffix);
        if (v.known())
            found.push_back({name, v});
    }
    // The name stays beside its version because the caller opens the subkey by that exact name.
    std::stable_sort(found.begin(), found.end(), [](const version_subkey& a, const version_subkey& b) {
        return compare_versions(a.version, b.version) > 0;
    });
    return found;
}

std::wstring home_of_value(const std::wstring& value)
{
    std::wstring home = value;
    // Stopping at three characters keeps the root "C:\" whole; a bare "C:" would mean the drive's
    // current folder.
    while (home.size() > 3 && (home.back() == L'\\' || home.back() == L'/'))
        home.pop_back();
    return home;
}

std::wstring release_file_of(const std::wstring& program)
{
    size_t name = program.find_last_of(L"\\/");
    // The four characters before the last separator must exist to be compared. In
    // C:\jdk\bin\javaw.exe that separator is at 10, the folder is "\bin" from 6, and the result is
    // C:\jdk\release.
    if (name == std::wstring::npos || name < 4)
        return L"";
    std::wstring folder = program.substr(name - 4, 4);
    for (auto& c : folder)
        c = towlower(c);
    if (folder != L"\\bin" && folder != L"/bin")
        return L"";
    return program.substr(0, name - 4) + L"\\release";
}

std::vector<std::wstring> path_folders(const std::wstring& value)
{
    std::vector<std::wstring> folders;
    size_t start = 0;
    // With <=, a value ending in ';' gets one more round, whose empty folder is dropped; start
    // then passes the size and the loop ends.
    while (start <= value.size()) {
        size_t end = value.find(L';', start);
        if (end == std::wstring::npos)
            end = value.size();
        std::wstring folder;
        for (size_t i = start; i < end; ++i)
            if (value[i] != L'"')
                folder += value[i];
        while (folder.size() > 3 && folder.back() == L'\\')
            folder.pop_back();
        if (!folder.empty())
            folders.push_back(folder);
        start = end + 1;
    }
    return folders;
}
