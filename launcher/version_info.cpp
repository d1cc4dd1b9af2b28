/*
 * Builds the bytes of a Windows version resource from key and value strings, and reads such bytes
 * back. Writing works from the leaves up: each string becomes a node, the nodes go into a table,
 * and the root takes that together with the fixed block of numeric versions. Reading descends the
 * same tree, checking each node against the end of its parent. Both directions count 32-bit
 * boundaries from the start of the whole resource.
 */
#include "version_info.h"

#include <cstring>

namespace {

const char* const keys[] = {"CompanyName",      "FileDescription",  "FileVersion", "InternalName",
                            "LegalCopyright",   "LegalTrademarks",  "OriginalFilename",
                            "ProductName",      "ProductVersion",   "Comments"};

void put16(std::string& s, uint16_t v) { s += char(v & 0xff), s += char(v >> 8); }
void put32(std::string& s, uint32_t v) { put16(s, uint16_t(v)), put16(s, uint16_t(v >> 16)); }
// Counts from the start of s, so a finished node keeps its inner alignment only when it is
// appended at a multiple of 4.
void pad(std::string& s)
{
    while (s.size() % 4)
        s += '\0';
}
void put_wide(std::string& s, const std::wstring& text)
{
    for (wchar_t c : text)
        put16(s, uint16_t(c));
    put16(s, 0);
}

// One node of the tree: length, value length, type, key, value, children;
// each part starts on a 32-bit boundary, the node's length leaves out the
// padding after its last part.
std::string node(const std::wstring& key, uint16_t type, const std::string& value, uint16_t value_length,
                 const std::vector<std::string>& children, bool& too_long)
{
    // Room for the three 16-bit header fields, filled in last because the length is known only
    // then.
    std::string s(6, '\0');
    put_wide(s, key);
    if (!value.empty()) {
        pad(s);
        s += value;
    }
    // Padding goes before a child, not after it, so the last child adds none to this node's
    // length.
    for (const auto& child : children) {
        pad(s);
        s += child;
    }
    // Lengths are 16 bits: a longer node cannot be written.
    if (s.size() > 0xffff)
        too_long = true;
    // Key "Comments" with value "ab": 6 header + 18 key + 6 value bytes give length 30 and value
    // length 3; a following sibling starts at 32.
    s[0] = char(s.size() & 0xff), s[1] = char(s.size() >> 8);
    s[2] = char(value_length & 0xff), s[3] = char(value_length >> 8);
    s[4] = char(type & 0xff), s[5] = char(type >> 8);
    return s;
}

// The casts to uint8_t keep a char of 0x80 or more from being sign-extended into the high byte.
// The caller must ensure that at + 1 is inside s.
uint16_t get16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
uint32_t get32(const std::string& s, size_t at) { return get16(s, at) | uint32_t(get16(s, at + 2)) << 16; }

struct parsed_node {
    size_t end = 0;  // past the node
    std::wstring key;
    size_t value_at = 0;
    uint16_t value_length = 0, type = 0;
    size_t children_at = 0;
};

// Reads the header and key of the node at at, which must end by limit. On false, n may be partly
// filled. value_at and children_at can lie past end, so callers compare them with end before
// reading.
bool parse_node(const std::string& s, size_t at, size_t limit, parsed_node& n)
{
    if (at + 6 > limit)
        return false;
    size_t length = get16(s, at);
    if (length < 6 || at + length > limit)
        return false;
    n.end = at + length;
    n.value_length = get16(s, at + 2);
    n.type = get16(s, at + 4);
    size_t p = at + 6;
    n.key.clear();
    for (; p + 2 <= n.end && get16(s, p) != 0; p += 2)
        n.key += wchar_t(get16(s, p));
    // The key ran to the node's end without its terminating zero.
    if (p + 2 > n.end)
        return false;
    // Skips the terminator, then rounds up to a multiple of 4: a terminator at 22 puts the value
    // at 24, one at 24 puts it at 28.
    p = (p + 2 + 3) & ~size_t(3);
    n.value_at = p;
    // Text values count characters, binary ones bytes.
    size_t value_bytes = n.type == 1 ? size_t(n.value_length) * 2 : n.value_length;
    n.children_at = (p + value_bytes + 3) & ~size_t(3);
    return true;
}

}  // namespace

bool is_version_key(const std::string& key)
{
    for (const char* k : keys)
        if (key == k)
            return true;
    return false;
}

std::string version_keys_text()
{
    std::string text;
    for (const char* k : keys)
        text += (text.empty() ? "" : ", ") + std::string(k);
    return text;
}

// Packs up to four numbers, missing ones as 0: "1.2.3-beta" gives ms 0x00010002 and ls 0x00030000.
// On false, ms and ls are left as they were.
bool fixed_version(const std::wstring& text, uint32_t& ms, uint32_t& ls)
{
    // The leading numbers only: build tools add qualifiers ("1.0.0-SNAPSHOT",
    // "2.3.1.Final", "17-beta"), which stay in the string alone.
    uint32_t parts[4] = {0, 0, 0, 0};
    size_t count = 0, i = 0;
    for (;;) {
        size_t digits = 0;
        uint32_t value = 0;
        for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i, ++digits) {
            value = value * 10 + uint32_t(text[i] - L'0');
            // Checked after each digit, so value cannot overflow however many digits follow.
            if (value > 65535)
                return false;
        }
        if (digits == 0)
            return false;
        if (count == 4)
            return false;  // a fifth number
        parts[count++] = value;
        // A dot continues the version only with a digit behind it, so "2.3.1.Final" ends after 1.
        bool more = i + 1 < text.size() && text[i] == L'.' && text[i + 1] >= L'0' && text[i + 1] <= L'9';
        if (!more)
            break;
        ++i;
    }
    ms = parts[0] << 16 | parts[1];
    ls = parts[2] << 16 | parts[3];
    return true;
}

std::string fixed_version_text(uint32_t ms, uint32_t ls)
{
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xffff) + "." + std::to_string(ls >> 16) + "." +
           std::to_string(ls & 0xffff);
}

std::string version_resource(const std::vector<version_string>& strings, std::wstring* too_long_key)
{
    bool too_long = false;
    uint32_t file_ms = 0, file_ls = 0, product_ms = 0, product_ls = 0;
    std::vector<std::string> table;
    for (const auto& s : strings) {
        // Zeroed on failure because an earlier entry with the same key may have set the numbers.
        if (s.key == L"FileVersion" && !fixed_version(s.value, file_ms, file_ls))
            file_ms = file_ls = 0;
        if (s.key == L"ProductVersion" && !fixed_version(s.value, product_ms, product_ls))
            product_ms = product_ls = 0;
        std::string value;
        put_wide(value, s.value);
        // The value length of text counts characters with the terminating zero: "1.0" gives 4,
        // though it takes 8 bytes.
        table.push_back(node(s.key, 1, value, uint16_t(s.value.size() + 1), {}, too_long));
    }
    std::string fixed;
    put32(fixed, 0xFEEF04BD);  // signature
    put32(fixed, 0x00010000);  // structure version
    put32(fixed, file_ms), put32(fixed, file_ls), put32(fixed, product_ms), put32(fixed, product_ls);
    put32(fixed, 0x3f);        // flags mask: every VS_FF_ flag
    put32(fixed, 0);           // flags
    put32(fixed, 0x00040004);  // VOS_NT_WINDOWS32
    put32(fixed, 1);           // VFT_APP
    put32(fixed, 0), put32(fixed, 0), put32(fixed, 0);  // subtype, date
    std::string translation;
    put16(translation, 0x0409), put16(translation, 1200);
    std::string string_info =
        node(L"StringFileInfo", 1, "", 0, {node(L"040904b0", 1, "", 0, table, too_long)}, too_long);
    std::string var_info =
        node(L"VarFileInfo", 1, "", 0, {node(L"Translation", 0, translation, 4, {}, too_long)}, too_long);
    std::string whole = node(L"VS_VERSION_INFO", 0, fixed, uint16_t(fixed.size()), {string_info, var_info}, too_long);
    if (!too_long)
        return whole;
    // The value to shorten: the longest.
    const version_string* longest = &strings.front();
    // There is at least one string here, as the tree without strings is far below the 16-bit
    // limit. Among equally long values the first is kept.
    for (const auto& s : strings)
        if (s.value.size() > longest->value.size())
            longest = &s;
    if (too_long_key)
        *too_long_key = longest->key;
    return "";
}

bool read_version_resource(const std::string& s, version_contents& out)
{
    out = version_contents();
    parsed_node root;
    if (!parse_node(s, 0, s.size(), root) || root.key != L"VS_VERSION_INFO")
        return false;
    // The fixed block is 52 bytes, with the versions from offset 8 on; without a valid one the
    // strings are still read.
    if (root.value_length >= 52 && root.value_at + 52 <= root.end && get32(s, root.value_at) == 0xFEEF04BD) {
        out.file_ms = get32(s, root.value_at + 8), out.file_ls = get32(s, root.value_at + 12);
        out.product_ms = get32(s, root.value_at + 16), out.product_ls = get32(s, root.value_at + 20);
    }
    parsed_node info;
    // A sibling starts at the next multiple of 4 after end. The first node that does not parse
    // ends its level, keeping the strings found so far.
    for (size_t at = root.children_at; at < root.end && parse_node(s, at, root.end, info);
         at = (info.end + 3) & ~size_t(3)) {
        if (info.key != L"StringFileInfo")
            continue;
        parsed_node table;
        for (size_t t = info.children_at; t < info.end && parse_node(s, t, info.end, table);
             t = (table.end + 3) & ~size_t(3)) {
            parsed_node str;
            for (size_t v = table.children_at; v < table.end && parse_node(s, v, table.end, str);
                 v = (str.end + 3) & ~size_t(3)) {
                version_string entry{str.key, L""};
                // Stops at the first zero or the node's end and does not use value_length, so a
                // value without a terminator is still read.
                for (size_t c = str.value_at; c + 2 <= str.end && get16(s, c) != 0; c += 2)
                    entry.value += wchar_t(get16(s, c));
                out.strings.push_back(entry);
            }
        }
    }
    return true;
}
