/*
 * Works out the strings and numbers that the shortcut and folder functions hand to Windows,
 * without calling the shell itself. The functions keep no state between calls: each takes its
 * input with an explicit length and appends to the caller's buffer, fills the caller's property
 * list or returns a number. Where a number is returned, -1 means no usable answer, or for
 * lnk_insert_position that nothing need be inserted.
 */
#include "desktop/shell_text.h"

#include <windows.h>
#include <shlobj.h>

#include <new>

#include "core/tconstant_string.h"

int32_t lnk_insert_position(const wchar_t* name, uint32_t n)
{
    // A closing quote is left out of the comparison. For "a b" in quotes, n is 5 and end is 4, so
    // .lnk goes in before the last quote; a.lnk followed by a quote has end 5 and gives -1.
    uint32_t end = n > 0 && name[n - 1] == L'"' ? n - 1 : n;
    if (end >= 4) {
        const wchar_t* e = name + end - 4;
        auto is = [](wchar_t c, wchar_t lower) { return c == lower || c == lower - (L'a' - L'A'); };
        if (e[0] == L'.' && is(e[1], L'l') && is(e[2], L'n') && is(e[3], L'k'))
            return -1;
    }
    return static_cast<int32_t>(end);
}

bool shortcut_file_name(const wchar_t* name, uint32_t n, twchar_buffer& out)
{
    int32_t at = lnk_insert_position(name, n);
    if (at < 0)
        return out.append_units(name, n);
    // The tail is either the closing quote or nothing.
    return out.append_units(name, static_cast<uint32_t>(at)) && out.append_units(L".lnk", 4) &&
           out.append_units(name + at, n - static_cast<uint32_t>(at));
}

bool default_working_directory(const wchar_t* target, uint32_t n, twchar_buffer& out)
{
    uint32_t length = n;
    for (uint32_t i = n; i > 0; --i) {
        if (target[i - 1] == L'/' || target[i - 1] == L'\\') {
            length = i - 1;
            break;
        }
    }
    if (!out.append_units(target, length))
        return false;
    // Cutting at the separator loses the closing quote, so it is put back: "C:\a\b.exe" in quotes
    // becomes "C:\a" in quotes. The test for n == 0 keeps target[n - 1] inside the text.
    return n == 0 || target[n - 1] != L'"' || out.append_units(L"\"", 1);
}

int32_t parse_hotkey(text_view text)
{
    const char* s = text.text;
    uint32_t n = text.size();
    uint32_t key = 0;
    int32_t modifiers = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (s[i] != '-')
            continue;
        for (uint32_t k = 0; k < i; ++k) {
            switch (s[k]) {
            case 'S': case 's': modifiers |= HOTKEYF_SHIFT; break;
            case 'C': case 'c': modifiers |= HOTKEYF_CONTROL; break;
            case 'A': case 'a': modifiers |= HOTKEYF_ALT; break;
            case 'E': case 'e': modifiers |= HOTKEYF_EXT; break;
            default: break;
            }
        }
        // Without a '-' key stays 0 and the whole text is the key part, as in F5.
        key = i + 1;
        break;
    }
    // Only F1 to F24: other numbers would name unrelated keys or spill
    // into the modifier byte.
    if (n - key < 2 || (s[key] != 'F' && s[key] != 'f'))
        return -1;
    int32_t number = 0;
    for (uint32_t i = key + 1; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        number = number * 10 + (s[i] - '0');
        // Testing after each digit keeps number at 249 or less, so a long run of digits cannot
        // overflow it.
        if (number > 24)
            return -1;
    }
    if (number < 1)
        return -1;
    // Virtual key codes for F1 onwards start at 112. CA-F5 gives 5 + 111 = 116 (0x74) with control
    // and alt (6) in the high byte: 0x0674.
    return (number + 111) | (modifiers << 8);
}

bool read_shortcut_options(text_view options, tproperty_list& list)
{
    // No options is a success that leaves the list untouched.
    if (options.is_null())
        return true;
    const char* s = options.text;
    uint32_t n = options.size();
    for (uint32_t i = 0; i < n; ++i) {
        if (s[i] == '=') {
            list.parse(options);
            return true;
        }
    }
    tconstant_string* value = new (std::nothrow) tconstant_string(options);
    if (!value)
        return false;
    list.put("description", value);
    return true;
}

int32_t special_folder_csidl(int32_t folder)
{
    // Bit 31 is the sign bit, so all-users requests arrive as negative numbers: 0x80000002 is
    // masked to 2 below and gives CSIDL_COMMON_PROGRAMS.
    bool common = (static_cast<uint32_t>(folder) & 0x80000000u) != 0;
    switch (folder & 0x7fffffff) {
    case 2:
        return common ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS;
    case 11:
        return common ? CSIDL_COMMON_STARTMENU : CSIDL_STARTMENU;
    case 16:
        return common ? CSIDL_COMMON_DESKTOPDIRECTORY : CSIDL_DESKTOPDIRECTORY;
    case 22:
        return common ? CSIDL_COMMON_APPDATA : CSIDL_APPDATA;
    default:
        return -1;
    }
}
