// The version resource (VS_VERSIONINFO) of a launcher copy: made from the
// strings an application gives, and read back for listing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The string keys a copy's version resource may hold, joined by ", ".
bool is_version_key(const std::string& key);
std::string version_keys_text();

// The one to four dot-separated numbers of 0-65535 that the text starts with
// ("1.2.3", "1.0.0-SNAPSHOT", "2.3.1.Final", "17-beta") as the two halves of
// a VS_FIXEDFILEINFO version, missing parts 0. False for a text that does
// not start so (or goes on with a fifth number or a part over 65535).
bool fixed_version(const std::wstring& text, uint32_t& ms, uint32_t& ls);
std::string fixed_version_text(uint32_t ms, uint32_t ls);

struct version_string {
    std::wstring key, value;
};

// The resource's bytes: one string table for language 0x0409 and code page
// 1200 with exactly these strings, the translation 0x0409/1200, and fixed
// file and product versions taken from FileVersion and ProductVersion.
// Empty when the strings do not fit (a version resource is at most 65535
// bytes), with the key of the longest value in too_long_key.
std::string version_resource(const std::vector<version_string>& strings, std::wstring* too_long_key = nullptr);

struct version_contents {
    uint32_t file_ms = 0, file_ls = 0, product_ms = 0, product_ls = 0;
    std::vector<version_string> strings;  // of every string table, in order
};

// False when the bytes are no VS_VERSIONINFO.
bool read_version_resource(const std::string& bytes, version_contents& out);
