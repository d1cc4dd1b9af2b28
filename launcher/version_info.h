// The version resource (VS_VERSIONINFO) of a launcher copy: made from the
// strings an application gives, and read back for listing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The string keys a copy's version resource may hold, joined by ", ".
bool is_version_key(const std::string& key);
std::string version_keys_text();

// One to four dot-separated numbers of 0-65535 ("1.2.3") as the two halves
// of a VS_FIXEDFILEINFO version, missing parts 0. False for other text.
bool fixed_version(const std::wstring& text, uint32_t& ms, uint32_t& ls);
std::string fixed_version_text(uint32_t ms, uint32_t ls);

struct version_string {
    std::wstring key, value;
};

// The resource's bytes: one string table for language 0x0409 and code page
// 1200 with exactly these strings, the translation 0x0409/1200, and fixed
// file and product versions taken from FileVersion and ProductVersion.
std::string version_resource(const std::vector<version_string>& strings);

struct version_contents {
    uint32_t file_ms = 0, file_ls = 0, product_ms = 0, product_ls = 0;
    std::vector<version_string> strings;  // of every string table, in order
};

// False when the bytes are no VS_VERSIONINFO.
bool read_version_resource(const std::string& bytes, version_contents& out);
