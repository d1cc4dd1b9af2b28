// A Windows locale and its string comparisons. All comparisons of the
// process are serialised by the locale compare lock: they share scratch
// buffers and the probe for wide comparison.
#pragma once
#include <cstdint>
#include <windows.h>

#include "core/compare_rules.h"
#include "core/tref_object.h"

class tlocale : public tref_object {
public:
    explicit tlocale(LCID id) : id_(id) {}
    LCID id() const { return id_; }

    // Each gives -1, 0 or 1; a negative length means up to the NUL. Options:
    // compare_ignore_case, compare_wildcards.
    virtual int compare_wide_narrow(const wchar_t* a, int32_t length_a, const char* b,
                                    int32_t length_b, uint32_t options);
    virtual int compare_narrow(const char* a, int32_t length_a, const char* b, int32_t length_b,
                               uint32_t options);
    virtual int compare_wide(const wchar_t* a, int32_t length_a, const wchar_t* b,
                             int32_t length_b, uint32_t options);

private:
    LCID id_;
};

// The process's system locale (LOCALE_SYSTEM_DEFAULT), made on first use and
// never destroyed. No reference is handed out: callers that keep it take
// their own.
tlocale* system_locale();
