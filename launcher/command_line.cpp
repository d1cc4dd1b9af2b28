#include "command_line.h"

#include <cwchar>

#include "text_codes.h"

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
    size_t end = 0;
    while (end < size && bytes[end] != '\n' && bytes[end] != '\r' && bytes[end] != 0)
        ++end;
    wide_text line;
    line.append(ansi_to_wide(std::string(bytes, end)));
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

bool next_arg_token(const wchar_t* from, arg_token* token)
{
    const wchar_t* p = from;
    while (*p == L' ' || *p == L'\t')
        ++p;
    token->start = p;
    token->next = p;
    token->length = 0;
    token->quote = 0;
    if (!*p)
        return false;

    if (is_quote(*p)) {
        wchar_t quote = *p++;
        const wchar_t* start = p;
        while (*p && *p != quote)
            ++p;
        token->start = start;
        token->length = static_cast<int32_t>(p - start);
        token->quote = quote;
        token->next = *p ? p + 1 : p;
        return true;
    }

    const wchar_t* start = p;
    wchar_t quote = 0;
    for (; *p; ++p) {
        if (quote) {
            if (*p == quote)
                quote = 0;
        } else if (*p == L' ' || *p == L'\t') {
            break;
        } else if (is_quote(*p)) {
            quote = *p;
        }
    }
    token->start = start;
    token->length = static_cast<int32_t>(p - start);
    token->next = p;
    return true;
}

std::wstring folder_prefix(const std::wstring& path)
{
    size_t cut = path.find_last_of(L"\\:");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

std::wstring rebuild_arguments(const wchar_t* line, const wchar_t* launcher_path,
                               const std::function<bool(const std::wstring&)>& is_file)
{
    std::wstring out;
    arg_token token;
    bool first = true;
    for (const wchar_t* p = line; next_arg_token(p, &token); p = token.next) {
        if (!first)
            out += L' ';
        first = false;
        std::wstring text(token.start, static_cast<size_t>(token.length));
        if (launcher_path && text.size() > 4 && text.compare(text.size() - 4, 4, L".nuv") == 0) {
            std::wstring full = folder_prefix(launcher_path) + text;
            if (is_file(full)) {
                out += L'"' + full + L'"';
                continue;
            }
        }
        if (token.quote)
            out += token.quote;
        out += text;
        if (token.quote)
            out += token.quote;
    }
    return out;
}
