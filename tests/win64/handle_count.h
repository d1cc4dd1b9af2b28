// The calling process's open handles, for tests that look for leaked ones.
// Wine's GetProcessHandleCount succeeds with 0; there each handle value is
// asked of this process's own table. (The system-wide handle list,
// NtQuerySystemInformation class 16, is no way out: asking it while other
// programs start and end crashed Wine 8's wineserver.)
#pragma once
#include <windows.h>

namespace handle_count_detail {

// Handle values are multiples of 4, handed out lowest free first; past the
// highest one in use a long run of free values ends the count.
inline int counted_by_probing()
{
    const ULONG_PTR free_run_that_ends = 4096;
    int n = 0;
    ULONG_PTR last_used = 0;
    for (ULONG_PTR value = 4; value - last_used <= 4 * free_run_that_ends; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++n;
            last_used = value;
        }
    }
    return n;
}

} // namespace handle_count_detail

inline int process_handle_count()
{
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0)
        return int(count);
    return handle_count_detail::counted_by_probing();
}
