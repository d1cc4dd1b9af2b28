// Clocks and conversions between milliseconds since 1970 (UTC), file times
// (UTC) and local calendar time.
#pragma once
#include <windows.h>

#include <cstdint>

// Fields of a local date and time; day of week 1 is Monday, 7 Sunday.
struct date_time_record {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;
    int32_t day_of_week = 0;
};

// Milliseconds since 1970-01-01 00:00:00 UTC.
int64_t current_time_millis();
// Milliseconds elapsed since the first call (0 on the first call); keeps
// increasing across a wrap-around of GetTickCount.
int64_t tick_millis();
// The local time of record as milliseconds since 1970 UTC; INT64_MIN when
// the record names no valid time.
int64_t to_millis(const date_time_record& record);
// Milliseconds since 1970 UTC as local time; false (record left as it was)
// when the time cannot be converted.
bool from_millis(int64_t millis, date_time_record& record);

// The record as a SYSTEMTIME (Sunday 7 becomes 0; the day of week takes no
// part in any conversion, so other values become 0 too); false when a field
// lies outside a SYSTEMTIME's range.
bool record_to_system_time(const date_time_record& record, SYSTEMTIME& time);
// The fields of a SYSTEMTIME; Sunday 0 becomes 7.
void system_time_to_record(const SYSTEMTIME& time, date_time_record& record);
// The record's local time as a file time (UTC), with the zone's offset for
// that date; false when the record names no valid time.
bool record_to_file_time(const date_time_record& record, FILETIME& time);
// The local zone's rules, read once for many conversions: each read of them
// costs system calls (microseconds under Wine), which a listing of
// thousands of entries would otherwise pay per entry.
struct local_zone {
    // Reads them with read (a stand-in's in tests).
    explicit local_zone(decltype(&GetTimeZoneInformation) read = GetTimeZoneInformation);
    TIME_ZONE_INFORMATION rules;
    // False when they could not be read: each conversion reads them itself.
    bool valid;
};
// A file time (UTC) as local calendar time, with the zone's offset for that
// date; false (record unchanged) when it cannot be converted. Without a
// zone the current one is read for this conversion.
bool file_time_to_record(const FILETIME& time, date_time_record& record, const local_zone* zone = nullptr);

// The state tick_millis keeps, and its one step: tick is the value of
// GetTickCount, now gives current_time_millis when it is needed.
struct tick_clock {
    bool started = false;
    uint32_t last_tick = 0;
    int64_t base = 0;
    int64_t elapsed = 0;
};
int64_t advance_tick_clock(tick_clock& clock, uint32_t tick, int64_t (*now)());
