/*
 * Checks a manifest with a light scan, not a full XML parser, and finds the execution level it
 * asks for. manifest_fault first settles the encoding, then skips the prolog, reads the root
 * element's name and looks at how the text ends; what lies between is not examined.
 * execution_level is independent of that check and searches the raw bytes.
 */
#include "manifest_text.h"

#include <cstdint>

namespace {

// Where the first invalid UTF-8 sequence (or NUL) starts, or npos.
size_t utf8_fault(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        uint8_t c = uint8_t(s[i]);
        // n is the number of continuation bytes the lead byte calls for; 9 marks a byte that
        // cannot start a sequence.
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        // Leads 0xc0 and 0xc1 could only spell ASCII in two bytes, so they are refused. The length
        // test has to come before the inner loop, which reads n bytes ahead.
        if (c == 0 || n == 9 || (n == 1 && c < 0xc2) || i + n >= s.size() + (n ? 0 : 1))
            return i;
        // The mask keeps the payload bits of the lead. For e2 82 ac it leaves 2, and the loop
        // makes that 0x82 and then 0x20ac.
        uint32_t code = n == 0 ? c : c & (0x3f >> n);
        for (size_t k = 1; k <= n; ++k) {
            uint8_t d = uint8_t(s[i + k]);
            if ((d & 0xc0) != 0x80)
                return i;
            code = code << 6 | (d & 0x3f);
        }
        // Refuses values written longer than needed, surrogates and values past the end of
        // Unicode.
        if ((n == 2 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) ||
            (n == 3 && (code < 0x10000 || code > 0x10ffff)))
            return i;
        i += n + 1;
    }
    return std::string::npos;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '-' || c == '.' || uint8_t(c) >= 0x80;
}

}  // namespace

std::string manifest_fault(const std::string& bytes)
{
    std::string s = bytes.compare(0, 3, "\xef\xbb\xbf") == 0 ? bytes.substr(3) : bytes;
    size_t bad = utf8_fault(s);
    // Counted from 1 in the file as given: s is shorter than bytes only when the three-byte mark
    // was cut off, and those bytes are added back.
    if (bad != std::string::npos)
        return "it is not UTF-8 text (byte " + std::to_string(bad + 1 + (s.size() < bytes.size() ? 3 : 0)) + ")";
    // Past the prolog: blanks, the declaration, comments, processing
    // instructions and a document type.
    size_t at = 0;
    for (;;) {
        while (at < s.size() && blank(s[at]))
            ++at;
        // At the end of the text compare sees an empty string, matches nothing and ends the loop.
        const char* end = s.compare(at, 4, "<!--") == 0   ? "-->"
                          : s.compare(at, 2, "<?") == 0   ? "?>"
                          : s.compare(at, 9, "<!DOCTYPE") == 0 ? ">"
                                                           : nullptr;
        if (!end)
            break;
        size_t close = s.find(end, at);
        if (close == std::string::npos)
            return "it is not XML: an unclosed " + s.substr(at, 4) + " at byte " + std::to_string(at + 1);
        at = close + std::string(end).size();
    }
    if (at >= s.size() || s[at] != '<')
        return "it is not XML: no root element";
    size_t name_end = at + 1;
    while (name_end < s.size() && name_char(s[name_end]))
        ++name_end;
    std::string root = s.substr(at + 1, name_end - at - 1);
    if (root.empty())
        return "it is not XML: no root element";
    // Drops a namespace prefix, so asmv1:assembly passes as assembly. The closing tag is still
    // matched with the full name.
    std::string local = root.substr(root.find(':') == std::string::npos ? 0 : root.rfind(':') + 1);
    if (local != "assembly")
        return "its root element is " + root + ", not assembly";
    // The root closes at the end of the text.
    size_t tail = s.size();
    while (tail > 0 && blank(s[tail - 1]))
        --tail;
    std::string closing = "</" + root;
    // The last closing tag counts, and only blanks may stand between its name and the final '>'.
    // Text after the root or a longer name such as assemblyX therefore fails.
    size_t last = s.rfind(closing);
    bool closed = last != std::string::npos && tail > 0 && s[tail - 1] == '>';
    if (closed) {
        size_t p = last + closing.size();
        while (p < tail && blank(s[p]))
            ++p;
        closed = p == tail - 1;
    }
    size_t tag_end = s.find('>', name_end);
    // A root like <assembly/> has no closing tag; it passes only if its first '>' is also the last
    // character before trailing blanks.
    bool empty_root = tag_end != std::string::npos && s[tag_end - 1] == '/' && tag_end + 1 == tail;
    if (!closed && !empty_root)
        return "it is not XML: the root element " + root + " is not closed at the end";
    return "";
}

std::string execution_level(const std::string& bytes)
{
    size_t at = bytes.find("requestedExecutionLevel");
    if (at == std::string::npos)
        return "";
    size_t end = bytes.find('>', at);
    // The search is case-sensitive, so the Level inside the element's own name does not match.
    size_t level = bytes.find("level", at);
    while (level != std::string::npos && level < end) {
        size_t p = level + 5;
        while (p < end && blank(bytes[p]))
            ++p;
        // A blank before and an equals sign after make it a whole attribute name; otherwise the
        // search moves on to the next match within the tag.
        if (p < end && bytes[p] == '=' && (level == 0 || blank(bytes[level - 1]))) {
            ++p;
            while (p < end && blank(bytes[p]))
                ++p;
            if (p < end && (bytes[p] == '"' || bytes[p] == '\'')) {
                // The value ends at the same kind of quote that opened it, and that quote must lie
                // inside the tag.
                size_t close = bytes.find(bytes[p], p + 1);
                if (close != std::string::npos && close < end)
                    return bytes.substr(p + 1, close - p - 1);
            }
        }
        level = bytes.find("level", level + 5);
    }
    return "";
}
