// The device natives' plain logic: flag sets, attribute masks, search
// patterns, file records, times and command texts. No device calls here.
#pragma once
#include <windows.h>

#include <cstdint>

#include "core/tbuffer.h"
#include "core/text_view.h"
#include "rapi/device_records.h"

// Existence flags of a path from its device attributes: 0 for 0xFFFFFFFF
// (no such path), else 1, +2 directory, +4 read-only, +8 hidden.
int32_t rapi_file_flags_of(DWORD attributes);

// The attributes after setting and clearing the Java flags of two masks
// (only 0x1000, 0x2000, 0x4000 and 0x8000 change anything);
// FILE_ATTRIBUTE_NORMAL when nothing is left.
DWORD attributes_with_masks(DWORD attributes, uint32_t set_mask, uint32_t clear_mask);

// The Java flags of every attribute present that the flag table names.
int32_t java_flags_of_attributes(DWORD attributes);

// Every '/' of the text becomes '\'.
void use_device_separators(tutf_buffer& path);

// The search pattern of a listing: the directory with device separators,
// one trailing '\', then the mask ("*.*" when empty). False when out of memory.
bool device_search_pattern(text_view directory, text_view mask, tutf_buffer& pattern);

// The CeFindAllFiles flags of a listing.
DWORD find_all_flags(bool include_files, bool exclude_hidden);

// Whether a listing takes an entry of these attributes.
bool listing_takes(DWORD attributes, bool include_files, bool include_directories);

// One entry of a listing as native code builds it.
struct deviceFileSpec {
    tutf_buffer name;
    int32_t flagsAndPermissions = 0;
    int32_t specFlags = 0;
    int64_t length = 0;
    int64_t modifiedTime = 0;
};

// Length, time and flags of the record from the device's data; the name is
// the caller's.
void fill_spec_numbers(const ce_find_data& data, deviceFileSpec& spec);

// A device time (UTC) as a Java time, through local calendar time.
int64_t device_time_millis(const FILETIME& utc);

// A Java time as a device time (UTC); false when it cannot be converted
// (the current local time is then given).
bool device_filetime_of_millis(int64_t millis, FILETIME& utc);

// The target text of a device shortcut: the quoted target, one space, the
// arguments.
bool shortcut_target_text(text_view target, text_view arguments, twchar_buffer& text);

// The remote server's connection text: the prefix ("activesyncmobile:"
// for none), then the address.
bool mobile_connection_text(bool prefix_null, text_view prefix, text_view address, tutf_buffer& text);

// The program beside the device library: the value's last three characters
// replaced by "exe". False when the value is shorter than three characters.
bool mobile_program_path(const wchar_t* library, uint32_t units, tutf_buffer& program);

// The units of a string value read into a buffer of capacity units: those
// the device reported (bytes_returned), up to the first terminator, never
// past the buffer.
uint32_t device_string_units(const wchar_t* buffer, DWORD bytes_returned, uint32_t capacity);
