/*
 * Compares strings by the rules of a Windows locale, for each mix of wide and narrow operands.
 * Each comparison settles the lengths, takes the process-wide lock, and checks whether the wide
 * system call works. It then converts the operands that are in the other form and calls the wide
 * or narrow helper, which treats plain and wildcard comparisons separately. The scratch buffers,
 * the probe result and the shared system locale are one state under that lock.
 */
#include "core/tlocale.h"

#include <cstring>
#include <cwchar>

#include "core/process_locks.h"
#include "core/tbuffer.h"

namespace {

enum class wide_support { unknown, yes, no };

// Guarded by the locale compare lock.
struct compare_state {
    // Leaves unknown at the first comparison and then keeps its value for the life of the process.
    wide_support wide = wide_support::unknown;
    // In both buffer pairs, index 0 takes the converted first operand and index 1 the second, so
    // both texts can be in use at once.
    tutf_buffer narrow[2];
    tunicode_buffer wide_text[2];
    // Never destroyed: destroying it at unload would run the destroyed-object
    // hook, whose lock a thread killed at process exit may still own.
    tlocale* system = nullptr;
};

// Made right after the process-wide locks, destroyed right before them.
compare_state comparisons __attribute__((init_priority(102)));

compare_state& state()
{
    return comparisons;
}

// Call with the lock held. CompareStringW returns 0 only on failure, so any other result for two
// equal one-character strings means wide comparison works.
bool wide_available(compare_state& s)
{
    if (s.wide == wide_support::unknown)
        s.wide = CompareStringW(LOCALE_SYSTEM_DEFAULT, 0, L"", 1, L"", 1) ? wide_support::yes
                                                                           : wide_support::no;
    return s.wide == wide_support::yes;
}

// A null text has length 0 whatever n says. The helpers below rely on the lengths being settled
// this way, never negative.
int32_t length_of(const char* t, int32_t n)
{
    return !t ? 0 : (n < 0 ? static_cast<int32_t>(std::strlen(t)) : n);
}

int32_t length_of(const wchar_t* t, int32_t n)
{
    return !t ? 0 : (n < 0 ? static_cast<int32_t>(std::wcslen(t)) : n);
}

int compare_wide_locked(LCID lcid, const wchar_t* a, int32_t la, const wchar_t* b, int32_t lb,
                        uint32_t options)
{
    if (!(options & compare_wildcards))
        return compare_string_result(
            CompareStringW(lcid, compare_string_flags(options, la, lb), a, la, b, lb));
    DWORD flags = (options & compare_ignore_case) ? NORM_IGNORECASE : 0;
    // Single characters are matched with only the case flag. A failed call returns 0, not
    // CSTR_EQUAL, and so counts as no match.
    return wildcard_compare(
        a, la, b, lb,
        [&](wchar_t x, wchar_t y) { return CompareStringW(lcid, flags, &x, 1, &y, 1) == CSTR_EQUAL; },
        [&](int32_t) {
            // The position is ignored here: the order comes from comparing the pattern's prefix,
            // as measured by wildcard_prefix_length, with the whole of b. The narrow helper
            // instead compares the two bytes at the position it is given.
            int32_t prefix = wildcard_prefix_length(a, la);
            return compare_string_result(
                CompareStringW(lcid, compare_string_flags(options, prefix, lb), a, prefix, b, lb));
        });
}

int compare_narrow_locked(LCID lcid, const char* a, int32_t la, const char* b, int32_t lb,
                          uint32_t options)
{
    if (!(options & compare_wildcards))
        return compare_string_result(
            CompareStringA(lcid, compare_string_flags(options, la, lb), a, la, b, lb));
    DWORD flags = (options & compare_ignore_case) ? NORM_IGNORECASE : 0;
    return wildcard_compare(
        a, la, b, lb,
        [&](char x, char y) { return CompareStringA(lcid, flags, &x, 1, &y, 1) == CSTR_EQUAL; },
        [&](int32_t i) { return compare_string_result(CompareStringA(lcid, flags, a + i, 1, b + i, 1)); });
}

// Returns the buffer's own text, valid only until the buffer is used again, so the lock must be
// held until the comparison ends. The length is handed back because it can change: a two-byte
// UTF-8 letter becomes one unit.
const wchar_t* decode_into(tunicode_buffer& buffer, const char* text, int32_t n, int32_t& units)
{
    buffer.reset_text();
    buffer.append_utf8(text_view(text ? text : "", n));
    units = static_cast<int32_t>(buffer.length());
    return buffer.text();
}

const char* encode_into(tutf_buffer& buffer, const wchar_t* text, int32_t n, int32_t& bytes)
{
    buffer.reset_text();
    buffer.append_utf16(text, static_cast<uint32_t>(n));
    bytes = static_cast<int32_t>(buffer.length());
    return buffer.text();
}

} // namespace

int tlocale::compare_wide_narrow(const wchar_t* a, int32_t la, const char* b, int32_t lb,
                                 uint32_t options)
{
    la = length_of(a, la);
    lb = length_of(b, lb);
    // Held to the end of the method, since the converted text lives in the shared buffers.
    tsection_guard guard(locale_compare_lock().section());
    compare_state& s = state();
    if (wide_available(s)) {
        int32_t nb;
        const wchar_t* wb = decode_into(s.wide_text[1], b, lb, nb);
        // CompareStringW fails on a null pointer even with length 0, so a null operand is passed
        // as an empty string. The operands keep their order, as swapping them would flip the sign
        // of the result.
        return compare_wide_locked(id_, a ? a : L"", la, wb, nb, options);
    }
    int32_t na;
    const char* ua = encode_into(s.narrow[0], a, la, na);
    return compare_narrow_locked(id_, ua, na, b ? b : "", lb, options);
}

int tlocale::compare_narrow(const char* a, int32_t la, const char* b, int32_t lb, uint32_t options)
{
    la = length_of(a, la);
    lb = length_of(b, lb);
    tsection_guard guard(locale_compare_lock().section());
    compare_state& s = state();
    if (wide_available(s)) {
        int32_t na, nb;
        const wchar_t* wa = decode_into(s.wide_text[0], a, la, na);
        const wchar_t* wb = decode_into(s.wide_text[1], b, lb, nb);
        return compare_wide_locked(id_, wa, na, wb, nb, options);
    }
    return compare_narrow_locked(id_, a ? a : "", la, b ? b : "", lb, options);
}

int tlocale::compare_wide(const wchar_t* a, int32_t la, const wchar_t* b, int32_t lb,
                          uint32_t options)
{
    la = length_of(a, la);
    lb = length_of(b, lb);
    tsection_guard guard(locale_compare_lock().section());
    compare_state& s = state();
    if (wide_available(s))
        return compare_wide_locked(id_, a ? a : L"", la, b ? b : L"", lb, options);
    // Without wide support both operands become UTF-8, each in its own buffer; sharing one would
    // overwrite the first text before it is compared.
    int32_t na, nb;
    const char* ua = encode_into(s.narrow[0], a, la, na);
    const char* ub = encode_into(s.narrow[1], b, lb, nb);
    return compare_narrow_locked(id_, ua, na, ub, nb, options);
}

tlocale* system_locale()
{
    // The lock keeps two first callers from each making a locale.
    tsection_guard guard(locale_compare_lock().section());
    compare_state& s = state();
    if (!s.system)
        s.system = new tlocale(LOCALE_SYSTEM_DEFAULT);
    return s.system;
}
