#include "vm_options.h"

#include "text_codes.h"

namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// ASCII letters alike in either case; the names compared with it are ASCII.
bool same_name(const std::wstring& name, const wchar_t* ascii)
{
    size_t i = 0;
    for (; i < name.size() && ascii[i]; ++i) {
        wchar_t c = name[i];
        if (c >= L'a' && c <= L'z')
            c = wchar_t(c - L'a' + L'A');
        if (c != ascii[i])
            return false;
    }
    return i == name.size() && !ascii[i];
}

}  // namespace

bool strict_utf8_to_wide(const std::string& bytes, std::wstring* text)
{
    text->clear();
    size_t i = 0, n = bytes.size();
    while (i < n) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        unsigned long code;
        size_t more;
        unsigned long least;
        if (b < 0x80) {
            text->push_back(wchar_t(b));
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            code = b & 0x1F, more = 1, least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            code = b & 0x0F, more = 2, least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            code = b & 0x07, more = 3, least = 0x10000;
        } else {
            return false;
        }
        if (n - i - 1 < more)
            return false;
        for (size_t k = 1; k <= more; ++k) {
            unsigned char c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (c & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if (code >= 0x10000) {
            code -= 0x10000;
            text->push_back(wchar_t(0xD800 + (code >> 10)));
            text->push_back(wchar_t(0xDC00 + (code & 0x3FF)));
        } else {
            text->push_back(wchar_t(code));
        }
        i += more + 1;
    }
    return true;
}

std::wstring vm_options_text(const std::string& bytes)
{
    // UTF-16 with its mark, as Notepad's "Unicode" and PowerShell's > write
    // it: read as ANSI text, every other byte would be a 0.
    bool little = bytes.compare(0, 2, "\xFF\xFE") == 0, big = bytes.compare(0, 2, "\xFE\xFF") == 0;
    if (little || big) {
        std::wstring text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            unsigned first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
            text += wchar_t(little ? first | second << 8 : first << 8 | second);
        }
        return text;
    }
    bool bom = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    std::wstring text;
    if (strict_utf8_to_wide(bom ? bytes.substr(3) : bytes, &text))
        return text;
    // Not UTF-8: a file saved by an editor in the system's code page.
    return ansi_to_wide(bytes);
}

std::vector<std::wstring> vm_option_lines(const std::wstring& text)
{
    std::vector<std::wstring> options;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == L'\r')
            --stop;
        while (start < stop && is_blank(text[start]))
            ++start;
        while (stop > start && is_blank(text[stop - 1]))
            --stop;
        if (stop > start && text[start] != L'#')
            options.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return options;
}

std::wstring quoted_vm_option(const std::wstring& option)
{
    if (option.find_first_of(L" \t\"") == std::wstring::npos)
        return option;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : option) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped;
        // elsewhere they stand for themselves.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Before the closing quote they are doubled too.
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

std::wstring expand_variables(const std::wstring& text, const variable_values& values,
                              std::vector<std::wstring>* unset)
{
    std::wstring out;
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find(L'%', i);
        if (open == std::wstring::npos) {
            out.append(text, i, std::wstring::npos);
            break;
        }
        out.append(text, i, open - i);
        size_t close = text.find(L'%', open + 1);
        if (close == open + 1) {
            out += L'%';
            i = close + 1;
            continue;
        }
        std::wstring name = close == std::wstring::npos ? std::wstring() : text.substr(open + 1, close - open - 1);
        // No closing %, or text no variable's name can be: the % is text.
        if (name.empty() || name.find(L'=') != std::wstring::npos) {
            out += L'%';
            i = open + 1;
            continue;
        }
        std::wstring value;
        if (same_name(name, L"EXEDIR")) {
            out += values.exe_dir;
        } else if (same_name(name, L"EXEFILE")) {
            out += values.exe_file;
        } else if (values.environment && values.environment(name, &value)) {
            out += value;
        } else {
            out.append(text, open, close - open + 1);
            if (unset)
                unset->push_back(name);
        }
        i = close + 1;
    }
    return out;
}
