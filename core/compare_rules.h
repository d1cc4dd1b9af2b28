// The rules of locale string comparison that do not depend on the locale:
// which CompareString flags a comparison uses, how its result is read, and
// the position-by-position walk of a comparison with wildcards.
#pragma once
#include <cstdint>
#include <windows.h>

// Comparison options.
constexpr uint32_t compare_ignore_case = 1;
constexpr uint32_t compare_wildcards = 8;

// Case is ignored when asked for, and also between texts of different
// lengths: a comparison without the option is case-sensitive only between
// texts of equal length.
inline DWORD compare_string_flags(uint32_t options, int32_t length_a, int32_t length_b)
{
    return ((options & compare_ignore_case) || length_a != length_b) ? NORM_IGNORECASE : 0;
}

// CSTR_LESS_THAN gives -1, CSTR_GREATER_THAN 1, anything else (failure too) 0.
inline int compare_string_result(int r)
{
    return r == CSTR_LESS_THAN ? -1 : (r == CSTR_GREATER_THAN ? 1 : 0);
}

// Length of text up to its first '*', or all of it.
template <class Char> int32_t wildcard_prefix_length(const Char* text, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (text[i] == Char('*'))
            return i;
    return n;
}

// Walks both texts up to the shorter length: '*' in either text ends the
// walk as equal, '?' in either matches any character, other characters must
// be equal (equal(x, y)). At the first differing position the result is
// differ(position); when all positions match it is the sign of the length
// difference.
template <class Char, class Equal, class Differ>
int wildcard_compare(const Char* a, int32_t length_a, const Char* b, int32_t length_b, Equal equal,
                     Differ differ)
{
    int32_t n = length_a < length_b ? length_a : length_b;
    for (int32_t i = 0; i < n; ++i) {
        if (a[i] == Char('*') || b[i] == Char('*'))
            return 0;
        if (a[i] == Char('?') || b[i] == Char('?'))
            continue;
        if (!equal(a[i], b[i]))
            return differ(i);
    }
    return length_a < length_b ? -1 : (length_a > length_b ? 1 : 0);
}
