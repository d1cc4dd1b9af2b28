/*
 * Tests a manifest's encoding, XML and root element, and finds the execution level it lists.
 * manifest_fault works from the bytes up: UTF-8 first, then well-formed XML through
 * parse_manifest_xml, then the root's name, namespace and version. The first test that fails gives
 * the message, and the root tests rely on the parse having filled in the root. execution_level is
 * independent of this and scans the raw bytes without parsing them.
 */
#include "manifest_text.h"

#include <cstdint>

#include "manifest_xml.h"

namespace {

// Where the first invalid UTF-8 sequence (or NUL) starts, or npos.
size_t utf8_fault(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        uint8_t c = uint8_t(s[i]);
        // n is how many bytes follow the lead byte; 9 marks a byte that cannot start a sequence,
        // such as 0x80.
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        // Lead bytes 0xc0 and 0xc1 could only give overlong forms of ASCII. The last test refuses
        // a sequence cut off by the end of the text, so the loop below can read n bytes more; for
        // n = 0 the added 1 keeps it from firing.
        if (c == 0 || n == 9 || (n == 1 && c < 0xc2) || i + n >= s.size() + (n ? 0 : 1))
            return i;
        // The mask leaves the lead byte's 5, 4 or 3 payload bits for n = 1, 2 or 3. The bytes e2
        // 82 ac give 0x2, then 0x82, then 0x20ac.
        uint32_t code = n == 0 ? c : c & (0x3f >> n);
        for (size_t k = 1; k <= n; ++k) {
            uint8_t d = uint8_t(s[i + k]);
            if ((d & 0xc0) != 0x80)
                return i;
            code = code << 6 | (d & 0x3f);
        }
        // Refuses overlong forms, UTF-16 surrogates and codes past the end of Unicode.
        if ((n == 2 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) ||
            (n == 3 && (code < 0x10000 || code > 0x10ffff)))
            return i;
        i += n + 1;
    }
    return std::string::npos;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char asm_v1[] = "urn:schemas-microsoft-com:asm.v1";
const char root_form[] = "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">";

}  // namespace

std::string manifest_fault(const std::string& bytes)
{
    bool bom = bytes.compare(0, 3, "\xef\xbb\xbf") == 0;
    std::string s = bom ? bytes.substr(3) : bytes;
    size_t bad = utf8_fault(s);
    // The position counts from 1 in the file as given: a fault right after a byte order mark is at
    // 0 in s and is told as byte 4.
    if (bad != std::string::npos)
        return "it is not UTF-8 text (byte " + std::to_string(bad + 1 + (bom ? 3 : 0)) + "): save it as UTF-8";
    manifest_root root;
    std::string reason;
    if (!parse_manifest_xml(s, root, reason)) {
        // The parser's words last, without colons: the rest is the same for
        // both tools.
        for (auto& c : reason)
            if (c == ':')
                c = ',';
        return "it is not well-formed XML, and Windows refuses to start a program whose manifest is not; "
               "the XML parser says: " + reason;
    }
    // Windows' side-by-side loader refuses a program whose manifest's root
    // is not exactly this (Wine starts it all the same).
    if (root.local_name != "assembly")
        return "its root element is " + root.name + ", not assembly: a manifest starts with " + root_form;
    if (root.namespace_uri != asm_v1)
        return "its root element " + root.name + " is in the namespace \"" + root.namespace_uri + "\", not " +
               asm_v1 + ", and Windows refuses to start the copy: start it with " + root_form;
    if (!root.has_version || root.version != "1.0")
        return "its root element " + root.name + (root.has_version ? " has manifestVersion=\"" + root.version + "\""
                                                                    : std::string(" has no manifestVersion")) +
               ", not manifestVersion=\"1.0\", and Windows refuses to start the copy: start it with " + root_form;
    return "";
}

std::string execution_level(const std::string& bytes)
{
    size_t at = bytes.find("requestedExecutionLevel");
    if (at == std::string::npos)
        return "";
    size_t end = bytes.find('>', at);
    // The search minds case, so the "Level" that ends requestedExecutionLevel is no match.
    size_t level = bytes.find("level", at);
    while (level != std::string::npos && level < end) {
        size_t p = level + 5;
        while (p < end && blank(bytes[p]))
            ++p;
        // The blank before it keeps the tail of a longer attribute name from passing as level.
        if (p < end && bytes[p] == '=' && (level == 0 || blank(bytes[level - 1]))) {
            ++p;
            while (p < end && blank(bytes[p]))
                ++p;
            if (p < end && (bytes[p] == '"' || bytes[p] == '\'')) {
                // The value ends at the same kind of quote that opened it, and must do so before
                // the tag's end.
                size_t close = bytes.find(bytes[p], p + 1);
                if (close != std::string::npos && close < end)
                    return bytes.substr(p + 1, close - p - 1);
            }
        }
        level = bytes.find("level", level + 5);
    }
    return "";
}
