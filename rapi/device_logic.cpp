/*
 * Translates between the device's form of attributes, times, sizes and texts and the form the Java
 * side uses, without calling the device. The attribute table serves both directions: masks change
 * attributes through it and attributes are reported as Java flags through it. Times go through a
 * calendar record that starts as the current local time. The text builders empty their output
 * first and return false as soon as one append fails.
 */
#include "rapi/device_logic.h"

#include "core/ttime.h"

namespace {

// Java flag and device attribute, row by row; the settable rows come first.
struct attribute_row {
    uint32_t java_flag;
    DWORD attribute;
};
const attribute_row attribute_table[] = {
    {0x1000, FILE_ATTRIBUTE_HIDDEN},
    {0x2000, FILE_ATTRIBUTE_SYSTEM},
    {0x4000, FILE_ATTRIBUTE_ARCHIVE},
    {0x8000, FILE_ATTRIBUTE_READONLY},
    {0x10000, ce_attribute_inrom},
    {0x20000, ce_attribute_rommodule},
};
// The sum of the first four rows' flags, 0x1000 to 0x8000. The last two rows can be reported but
// not changed, so a new settable row needs its bit here too.
const uint32_t settable_flags = 0xF000;

void current_local_time(date_time_record& record)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    system_time_to_record(now, record);
}

} // namespace

int32_t rapi_file_flags_of(DWORD attributes)
{
    // Must come first: this value has every bit set and would otherwise give 1 + 2 + 4 + 8 = 15.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 0;
    int32_t flags = 1;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        flags += 2;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        flags += 4;
    if (attributes & FILE_ATTRIBUTE_HIDDEN)
        flags += 8;
    return flags;
}

DWORD attributes_with_masks(DWORD attributes, uint32_t set_mask, uint32_t clear_mask)
{
    set_mask &= settable_flags;
    clear_mask &= settable_flags;
    for (const attribute_row& row : attribute_table)
        if (set_mask & row.java_flag)
            attributes |= row.attribute;
    // Clearing runs after setting, so a flag present in both masks ends up cleared.
    for (const attribute_row& row : attribute_table)
        if (clear_mask & row.java_flag)
            attributes &= ~row.attribute;
    // Clearing 0x8000 on a file that is merely read-only leaves 0, which becomes
    // FILE_ATTRIBUTE_NORMAL.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

int32_t java_flags_of_attributes(DWORD attributes)
{
    int32_t flags = 0;
    for (const attribute_row& row : attribute_table)
        if (attributes & row.attribute)
            flags |= static_cast<int32_t>(row.java_flag);
    return flags;
}

void use_device_separators(tutf_buffer& path)
{
    char* text = static_cast<char*>(path.data);
    // Works byte by byte in place: in UTF-8 the byte of '/' does not occur inside a longer
    // sequence, and the length stays the same.
    for (uint32_t i = 0; i < path.length(); ++i)
        if (text[i] == '/')
            text[i] = '\\';
}

bool device_search_pattern(text_view directory, text_view mask, tutf_buffer& pattern)
{
    pattern.reset_text();
    if (!pattern.append_text(directory))
        return false;
    // Done before the test for a trailing separator, so "docs/" gets no second one, and before the
    // mask is added, whose text is kept as given.
    use_device_separators(pattern);
    uint32_t n = pattern.length();
    if (n == 0 || pattern.text()[n - 1] != '\\') {
        if (!pattern.append_text("\\"))
            return false;
    }
    return pattern.append_text(mask.size() ? mask : text_view("*.*"));
}

DWORD find_all_flags(bool include_files, bool exclude_hidden)
{
    // Requests the fields that the record is filled from: attributes, both size halves, last write
    // time and name.
    DWORD flags = faf_attrib_children | faf_name | faf_size_low | faf_size_high | faf_lastwrite_time |
                  faf_attributes;
    if (!include_files)
        flags |= faf_folders_only;
    if (exclude_hidden)
        flags |= faf_attrib_no_hidden;
    return flags;
}

bool listing_takes(DWORD attributes, bool include_files, bool include_directories)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? include_directories : include_files;
}

void fill_spec_numbers(const ce_find_data& data, deviceFileSpec& spec)
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    spec.length = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                       data.nFileSizeLow);
    spec.modifiedTime = device_time_millis(data.ftLastWriteTime);
    bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Existence is 1 and directory adds 2; an entry the device returned exists by definition.
    spec.specFlags = directory ? 3 : 1;
    spec.flagsAndPermissions = 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        spec.flagsAndPermissions |= 0x8000;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)
        spec.flagsAndPermissions |= 0x1000;
}

// Both ways through local calendar time with the zone's offset for that
// date (as to_millis and from_millis apply it); today's offset would shift
// every time of the other half of the year by the summer-time hour.
int64_t device_time_millis(const FILETIME& utc)
{
    date_time_record record;
    current_local_time(record);
    file_time_to_record(utc, record);
    return to_millis(record);
}

bool device_filetime_of_millis(int64_t millis, FILETIME& utc)
{
    date_time_record record;
    current_local_time(record);
    bool converted = from_millis(millis, record);
    // The conversion to utc stands first so that it runs even when from_millis failed; the other
    // way round, && would skip it and leave utc unwritten.
    return record_to_file_time(record, utc) && converted;
}

bool shortcut_target_text(text_view target, text_view arguments, twchar_buffer& text)
{
    text.reset_text();
    // With no arguments the text still ends in the space after the closing quote.
    return text.append_units(L"\"", 1) && text.append_utf8(target) && text.append_units(L"\" ", 2) &&
           text.append_utf8(arguments);
}

bool mobile_connection_text(bool prefix_null, text_view prefix, text_view address, tutf_buffer& text)
{
    text.reset_text();
    // An empty prefix that is not null is used as it is, giving the address alone.
    return text.append_text(prefix_null ? text_view("activesyncmobile:") : prefix) &&
           text.append_text(address);
}

bool mobile_program_path(const wchar_t* library, uint32_t units, tutf_buffer& program)
{
    program.reset_text();
    if (!library || units < 3)
        return false;
    // The dot is kept: "\a.dll" has 6 units, the first 3 stay, and the result is "\a.exe".
    return program.append_utf16(library, units - 3) && program.append_text("exe");
}

uint32_t device_string_units(const wchar_t* buffer, DWORD bytes_returned, uint32_t capacity)
{
    uint32_t units = bytes_returned / sizeof(wchar_t);
    // Bounded before the scan, which would otherwise read past the buffer when the device reports
    // more than fits.
    if (units > capacity)
        units = capacity;
    uint32_t n = 0;
    while (n < units && buffer[n] != 0)
        ++n;
    return n;
}
