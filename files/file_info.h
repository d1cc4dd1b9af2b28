// What a path's attributes and times say, in the forms the framework uses:
// the info flags and the local date-time record.
#pragma once
#include <windows.h>

#include <cstdint>

#include "core/ttime.h"

constexpr uint32_t info_exists = 0x01;
constexpr uint32_t info_directory = 0x02;
constexpr uint32_t info_file = 0x04;
constexpr uint32_t info_read_only = 0x08;
constexpr uint32_t info_hidden = 0x10;
constexpr uint32_t info_symbolic_link = 0x20;

// Info flags of a path with these attributes; INVALID_FILE_ATTRIBUTES gives 0.
uint32_t info_flags_of(DWORD attributes);

// A file time (UTC) as local calendar time, day of week 1 = Monday … 7 =
// Sunday; false (record unchanged) when a conversion fails.
bool file_time_to_record(const FILETIME& time, date_time_record& record);
// The record's local time as a file time (UTC); false when a conversion fails.
bool record_to_file_time(const date_time_record& record, FILETIME& time);
