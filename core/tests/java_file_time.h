// A Java time (milliseconds since 1970 UTC) as a file time, worked out
// apart from the library's own conversions so that tests can check them.
#pragma once
#include <windows.h>

#include <cstdint>

inline FILETIME filetime_of_millis(int64_t millis)
{
    ULARGE_INTEGER v;
    v.QuadPart = static_cast<ULONGLONG>(millis + 11644473600000LL) * 10000;
    FILETIME ft;
    ft.dwLowDateTime = v.LowPart;
    ft.dwHighDateTime = v.HighPart;
    return ft;
}
