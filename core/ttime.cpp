#include "core/ttime.h"

#include <windows.h>

#include "core/process_locks.h"

namespace {

int64_t filetime_millis(const FILETIME& ft)
{
    ULARGE_INTEGER v;
    v.LowPart = ft.dwLowDateTime;
    v.HighPart = ft.dwHighDateTime;
    // A file time counts units of 100 ns, 10000 to the millisecond; the remainder is cut off, so
    // 25000 gives 2.
    return static_cast<int64_t>(v.QuadPart / 10000);
}

int64_t millis_of_1970()
{
    SYSTEMTIME epoch = {};
    epoch.wYear = 1970;
    epoch.wMonth = 1;
    epoch.wDay = 1;
    FILETIME ft;
    SystemTimeToFileTime(&epoch, &ft);
    // Gives 11644473600000, the milliseconds from 1601 to 1970.
    return filetime_millis(ft);
}

// A one-time offset under its own lock.
struct epoch_offset {
    bool known = false;
    int64_t millis = 0;

    int64_t get(tsignal_lock& lock)
    {
        tsection_guard guard(lock.section());
        // Checked and set under the caller's lock, so each instance must always be used with the
        // same one.
        if (!known) {
            millis = millis_of_1970();
            known = true;
        }
        return millis;
    }
};

epoch_offset time_base;  // guarded by the time base lock
epoch_offset date_epoch; // guarded by the date epoch lock
tick_clock ticks;        // guarded by the tick clock lock

} // namespace

int64_t current_time_millis()
{
    SYSTEMTIME st;
    GetSystemTime(&st);
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    return filetime_millis(ft) - time_base.get(time_base_lock());
}

// Adds up tick differences: from 5000 to 5016 adds 16. A tick below the last one means the 32-bit
// counter wrapped, which it does after about 49.7 days; elapsed is then taken afresh from now()
// minus the starting time. The first call returns 0, so only differences between results mean
// anything.
int64_t advance_tick_clock(tick_clock& clock, uint32_t tick, int64_t (*now)())
{
    if (!clock.started) {
        clock.started = true;
        clock.base = now();
        clock.elapsed = 0;
    } else if (tick < clock.last_tick) {
        clock.elapsed = now() - clock.base;
    } else {
        clock.elapsed += tick - clock.last_tick;
    }
    clock.last_tick = tick;
    return clock.elapsed;
}

int64_t tick_millis()
{
    tsection_guard guard(tick_clock_lock().section());
    // The tick is read with the lock held, so ticks arrive in order; an older one arriving late
    // would look like a wrap. current_time_millis may take the time base lock inside this one, so
    // never call tick_millis while holding that.
    return advance_tick_clock(ticks, GetTickCount(), current_time_millis);
}

namespace {

bool in_range(int32_t field, int32_t low, int32_t high)
{
    return field >= low && field <= high;
}

} // namespace

bool record_to_system_time(const date_time_record& r, SYSTEMTIME& st)
{
    // Checked before the casts: year 67636 would wrap into 2100, hour 65536
    // into midnight. The days of each month and the last moment of 30828
    // are SystemTimeToFileTime's check.
    if (!in_range(r.year, 1601, 30828) || !in_range(r.month, 1, 12) || !in_range(r.day, 1, 31) ||
        !in_range(r.hour, 0, 23) || !in_range(r.minute, 0, 59) || !in_range(r.second, 0, 59) ||
        !in_range(r.millisecond, 0, 999))
        return false;
    st = SYSTEMTIME{};
    st.wYear = static_cast<WORD>(r.year);
    st.wMonth = static_cast<WORD>(r.month);
    st.wDay = static_cast<WORD>(r.day);
    st.wHour = static_cast<WORD>(r.hour);
    st.wMinute = static_cast<WORD>(r.minute);
    st.wSecond = static_cast<WORD>(r.second);
    st.wMilliseconds = static_cast<WORD>(r.millisecond);
    // Windows counts Sunday as 0, the record as 7. So 7 becomes 0, as does a value out of range,
    // while 1 to 6 stay.
    st.wDayOfWeek = static_cast<WORD>(in_range(r.day_of_week, 1, 6) ? r.day_of_week : 0);
    return true;
}

void system_time_to_record(const SYSTEMTIME& st, date_time_record& r)
{
    r.year = st.wYear;
    r.month = st.wMonth;
    r.day = st.wDay;
    r.hour = st.wHour;
    r.minute = st.wMinute;
    r.second = st.wSecond;
    r.millisecond = st.wMilliseconds;
    r.day_of_week = st.wDayOfWeek == 0 ? 7 : st.wDayOfWeek;
}

// The zone's rules for the date itself, summer time included; the plain
// local file time calls, the fallback, apply today's offset to every date.
bool record_to_file_time(const date_time_record& r, FILETIME& utc)
{
    SYSTEMTIME st, utc_st;
    FILETIME local;
    // This conversion also rejects dates such as 31 February before the zone is applied, and it
    // prepares local for the fallback.
    if (!record_to_system_time(r, st) || !SystemTimeToFileTime(&st, &local))
        return false;
    if (TzSpecificLocalTimeToSystemTime(nullptr, &st, &utc_st) && SystemTimeToFileTime(&utc_st, &utc))
        return true;
    return LocalFileTimeToFileTime(&local, &utc) != 0;
}

local_zone::local_zone(decltype(&GetTimeZoneInformation) read)
    : rules{}, valid(read(&rules) != TIME_ZONE_ID_INVALID)
{
}

bool file_time_to_record(const FILETIME& utc, date_time_record& r, const local_zone* zone)
{
    // Null rules make Windows use the current zone, so a missing or invalid zone still gives local
    // time.
    const TIME_ZONE_INFORMATION* rules = zone && zone->valid ? &zone->rules : nullptr;
    SYSTEMTIME utc_st, st;
    if (!FileTimeToSystemTime(&utc, &utc_st) || !SystemTimeToTzSpecificLocalTime(rules, &utc_st, &st)) {
        FILETIME local;
        if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st))
            return false;
    }
    system_time_to_record(st, r);
    return true;
}

int64_t to_millis(const date_time_record& r)
{
    FILETIME utc;
    if (!record_to_file_time(r, utc))
        return INT64_MIN;
    return filetime_millis(utc) - date_epoch.get(date_epoch_lock());
}

bool from_millis(int64_t millis, date_time_record& r)
{
    // Checked before the sum: Long.MAX_VALUE plus the offset overflows.
    int64_t epoch = date_epoch.get(date_epoch_lock());
    // The lower limit keeps the sum from going below 1601, where the cast would turn it into a
    // huge number; the upper one keeps the product by 10000 within INT64_MAX.
    if (millis < -epoch || millis > INT64_MAX / 10000 - epoch)
        return false;
    ULARGE_INTEGER v;
    // For 0 milliseconds this is 116444736000000000, the start of 1970 in UTC; the record then
    // shows that moment in local time.
    v.QuadPart = static_cast<ULONGLONG>(millis + epoch) * 10000;
    FILETIME utc;
    utc.dwLowDateTime = v.LowPart;
    utc.dwHighDateTime = v.HighPart;
    return file_time_to_record(utc, r);
}
