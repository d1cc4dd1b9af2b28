/*
 * Builds the argument string in stages over plain text. merge_command_line places the user's words
 * around the launch line in 16-bit characters, narrow_line cuts that to bytes, and
 * rebuild_arguments walks a line of bytes through next_arg_token and writes it out again with
 * single spaces. Both buffer classes keep their own capacity figure beside the string, counting
 * the terminating 0. Tokens point into the scanned text, so that text must outlive them.
 */
#include "command_line.h"

#include <cwchar>

namespace {

bool is_quote(wchar_t c) { return c == L'\'' || c == L'"'; }

const wchar_t* skip_spaces(const wchar_t* p)
{
    while (*p == L' ')
        ++p;
    return p;
}

// Copies one argument of the user's text: up to a space outside quotes or the
// end. Quote characters are copied too.
const wchar_t* copy_argument(const wchar_t* p, wide_text& out)
{
    wchar_t quote = 0;
    const wchar_t* start = p;
    for (; *p && (quote || *p != L' '); ++p) {
        // While no quote is open, quote is 0 and *p is not, so this cannot match. Inside an open
        // quote the other quote character is plain text.
        if (*p == quote)
            quote = 0;
        else if (is_quote(*p))
            quote = *p;
    }
    out.append(start, static_cast<size_t>(p - start));
    return p;
}

bool is_section_start(const wchar_t* p)
{
    // Something must follow the plus sign, so a bare "-+" at the end stays an ordinary argument.
    return (p[0] == L'-' || p[0] == L'/') && p[1] == L'+' && p[2] != 0;
}

bool is_section_end(const wchar_t* p)
{
    // A space or the end must follow, so an option such as --verbose does not close the section.
    return (p[0] == L'-' || p[0] == L'/') && p[1] == L'-' && (p[2] == L' ' || p[2] == 0);
}

}  // namespace

narrow_text::narrow_text() : capacity_(100)
{
    data_.reserve(static_cast<size_t>(capacity_));
}

void narrow_text::append(const char* text, size_t length)
{
    size_t needed = data_.size() + length + 1;  // with the terminating 0
    if (needed > static_cast<size_t>(capacity_)) {
        // With 95 bytes held and 10 added, needed is 106 and the capacity becomes 200.
        capacity_ = static_cast<int32_t>((needed + 99) / 100 * 100);
        data_.reserve(static_cast<size_t>(capacity_));
    }
    data_.append(text, length);
}

wide_text::wide_text() : capacity_(256)
{
    items_.reserve(static_cast<size_t>(capacity_));
}

void wide_text::append(const wchar_t* text, size_t count)
{
    size_t needed = items_.size() + count + 1;  // with the terminating 0
    if (needed > static_cast<size_t>(capacity_)) {
        size_t doubled = static_cast<size_t>(capacity_) * 2;
        capacity_ = static_cast<int32_t>(doubled >= needed ? doubled : needed);
        items_.reserve(static_cast<size_t>(capacity_));
    }
    items_.append(text, count);
}

const wchar_t* skip_program_name(const wchar_t* command_line)
{
    const wchar_t* p = command_line;
    wchar_t quote = 0;
    for (; *p; ++p) {
        if (quote && *p == quote)
            quote = 0;
        else if (is_quote(*p))
            quote = *p;
        else if (*p == L' ' && !quote)
            break;
    }
    return skip_spaces(p);
}

wide_text widen_launch_line(const char* bytes, size_t size)
{
    wide_text line;
    for (size_t i = 0; i < size; ++i) {
        char b = bytes[i];
        if (b == '\n' || b == '\r' || b == 0)
            break;
        // Sign extension: narrowing gives the same byte back.
        line.append(static_cast<wchar_t>(static_cast<int16_t>(static_cast<signed char>(b))));
    }
    return line;
}

wide_text merge_command_line(const wchar_t* user_text, const wide_text* launch_line)
{
    wide_text out;
    if (!launch_line) {
        out.append(user_text, std::wcslen(user_text));
        return out;
    }
    const wchar_t* p = skip_spaces(user_text);
    if (!*p)
        return *launch_line;

    if (is_section_start(p)) {
        p += 2;
        for (;;) {
            p = skip_spaces(p);
            if (!*p)
                break;
            if (is_section_end(p)) {
                p = skip_spaces(p + 2);
                break;
            }
            // p stands on a character that is neither a space nor the end, so the copy moves on by
            // at least one and the loop ends.
            p = copy_argument(p, out);
            out.append(L' ');
        }
    }
    // For the user text "-+ -a -- x" and the launch line L the result is "-a  L x". The doubled
    // space does no harm, as next_arg_token skips runs of blanks.
    out.append(L' ');
    out.append(launch_line->str());
    p = skip_spaces(p);
    if (*p) {
        out.append(L' ');
        out.append(p, std::wcslen(p));
    }
    return out;
}

narrow_text narrow_line(const wide_text& wide)
{
    narrow_text out;
    std::string bytes;
    bytes.reserve(wide.str().size());
    for (wchar_t c : wide.str())
        bytes.push_back(static_cast<char>(c & 0xFF));
    out.append(bytes);
    return out;
}

bool next_arg_token(const char* from, arg_token* token)
{
    const char* p = from;
    while (*p == ' ' || *p == '\t')
        ++p;
    token->start = p;
    token->next = p;
    token->length = 0;
    token->quote = 0;
    // The end is told by the return value, not by the length: an empty quoted argument has length
    // 0 and still counts.
    if (!*p)
        return false;

    if (*p == '\'' || *p == '"') {
        char quote = *p++;
        const char* start = p;
        while (*p && *p != quote)
            ++p;
        token->start = start;
        token->length = static_cast<int32_t>(p - start);
        token->quote = quote;
        // An unclosed quote runs to the end; next then stays on the terminating 0, so the
        // following call returns false.
        token->next = *p ? p + 1 : p;
        return true;
    }

    const char* start = p;
    char quote = 0;
    for (; *p; ++p) {
        // A quote opened inside a word stays in the token and merely protects blanks: a="b c" is
        // one argument whose quote field is 0.
        if (quote) {
            if (*p == quote)
                quote = 0;
        } else if (*p == ' ' || *p == '\t') {
            break;
        } else if (*p == '\'' || *p == '"') {
            quote = *p;
        }
    }
    token->start = start;
    token->length = static_cast<int32_t>(p - start);
    token->next = p;
    return true;
}

std::string folder_prefix(const std::string& path)
{
    size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

narrow_text rebuild_arguments(const char* line, const char* launcher_path,
                              const std::function<bool(const std::string&)>& is_file)
{
    narrow_text out;
    arg_token token;
    bool first = true;
    for (const char* p = line; next_arg_token(p, &token); p = token.next) {
        if (!first)
            out.append(' ');
        first = false;
        std::string text(token.start, static_cast<size_t>(token.length));
        // The ending is compared with its case, and a bare ".nuv" is too short. With the launcher
        // at D:\app\run.exe, tool.nuv is looked for as D:\app\tool.nuv.
        if (launcher_path && text.size() > 4 && text.compare(text.size() - 4, 4, ".nuv") == 0) {
            std::string full = folder_prefix(launcher_path) + text;
            if (is_file(full)) {
                out.append('"');
                out.append(full);
                out.append('"');
                continue;
            }
        }
        // Puts back the outer quotes that next_arg_token took off, so blanks within the argument
        // do not split it later.
        if (token.quote)
            out.append(token.quote);
        out.append(text);
        if (token.quote)
            out.append(token.quote);
    }
    return out;
}
