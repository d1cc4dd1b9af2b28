/*
 * Escapes narrow and UTF-16 text into one quoted line of printable ASCII.
 */
#include "shown_text.h"

#include <cstdio>

std::string shown(const std::string& text)
{
    std::string out = "\"";
    // Read as unsigned: a signed byte 0xE9 would be negative and print as \xffffffe9 cut to the
    // buffer, not \xe9.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string shown(const std::wstring& text)
{
    std::string out = "\"";
    for (wchar_t c : text) {
        if (c >= 0x20 && c < 0x7f) {
            if (c == L'"' || c == L'\\')
                out += '\\';
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", unsigned(c));
            out += hex;
        }
    }
    return out + "\"";
}
