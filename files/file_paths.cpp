/*
 * Joins and normalises paths and answers questions from their text alone, without going to the
 * disk. append_joined_path works on its own copy of the parent, so normalise_last_separator never
 * changes the caller's text.
 */
#include "files/file_paths.h"

namespace {

char ascii_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

void normalise_last_separator(tutf_buffer& path)
{
    uint32_t n = path.length();
    if (n <= 1)
        return;
    char* t = static_cast<char*>(path.data);
    if (t[n - 1] == '\\')
        t[n - 1] = '/';
    if (t[n - 1] == '/' && t[n - 2] != ':') {
        t[n - 1] = 0;
        // The count includes the closing NUL: dir/ has length 4 and becomes three characters plus
        // the NUL, again 4.
        path.count = n;
    }
}

bool append_joined_path(tutf_buffer& out, text_view parent, text_view name)
{
    // Built apart from out, so that a failure while joining leaves out as it was.
    tutf_buffer joined;
    if (!joined.append_text(text_view(parent.text ? parent.text : "", static_cast<int32_t>(parent.size()))))
        return false;
    normalise_last_separator(joined);
    uint32_t n = joined.length();
    char last = n ? joined.text()[n - 1] : 0;
    if (last != '/' && last != '\\' && !joined.append_text("/"))
        return false;
    if (!joined.append_text(text_view(name.text ? name.text : "", static_cast<int32_t>(name.size()))))
        return false;
    return out.append_text(text_view(joined.text(), static_cast<int32_t>(joined.length())));
}

bool has_executable_extension(text_view path)
{
    uint32_t n = path.size();
    const char* t = path.text;
    uint32_t dot = n;
    for (uint32_t i = 0; i < n; ++i)
        if (t[i] == '.')
            dot = i;
    // With no dot, dot stays n and the first test refuses. For a.exe, n is 5 and dot is 1, which
    // leaves 3 characters.
    if (dot >= n || n - dot - 1 != 3)
        return false;
    char e[3] = {ascii_upper(t[dot + 1]), ascii_upper(t[dot + 2]), ascii_upper(t[dot + 3])};
    return (e[0] == 'E' && e[1] == 'X' && e[2] == 'E') || (e[0] == 'C' && e[1] == 'O' && e[2] == 'M');
}

bool last_component_has_wildcard(text_view path)
{
    uint32_t n = path.size();
    // Going backwards, the first separator or colon ends the last component, so a wildcard in a
    // parent directory does not count.
    for (uint32_t i = n; i > 0; --i) {
        char c = path.text[i - 1];
        if (c == '/' || c == '\\' || c == ':')
            return false;
        if (c == '*' || c == '?')
            return true;
    }
    return false;
}

void use_forward_slashes(tutf_buffer& path)
{
    char* t = static_cast<char*>(path.data);
    for (uint32_t i = 0; i < path.length(); ++i)
        if (t[i] == '\\')
            t[i] = '/';
}
