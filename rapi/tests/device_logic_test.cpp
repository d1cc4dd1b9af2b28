// The device natives' plain logic, without a device.
#include <gtest/gtest.h>

#include <string>

#include "core/tests/java_file_time.h"
#include "rapi/device_logic.h"

namespace {

// Both helpers copy by length and not up to a terminator, so a stray U+0000 inside a result would
// make a comparison fail instead of hiding the rest.
std::string text_of(const tutf_buffer& b) { return std::string(b.text(), b.length()); }
std::wstring text_of(const twchar_buffer& b) { return std::wstring(b.text(), b.length()); }

} // namespace

// The expected numbers are sums of bits: 1 exists, 2 directory, 4 read-only, 8 hidden. Attributes
// of 0 still mean an existing file, so only INVALID_FILE_ATTRIBUTES gives 0. The last row is 1 + 2
// + 4 + 8 = 15, which shows that the system attribute adds nothing.
TEST(RapiFileFlags, FromAttributes)
{
    struct row {
        DWORD attributes;
        int32_t flags;
    } rows[] = {
        {INVALID_FILE_ATTRIBUTES, 0},
        {0, 1},
        {FILE_ATTRIBUTE_NORMAL, 1},
        {FILE_ATTRIBUTE_ARCHIVE, 1},
        {FILE_ATTRIBUTE_DIRECTORY, 3},
        {FILE_ATTRIBUTE_READONLY, 5},
        {FILE_ATTRIBUTE_HIDDEN, 9},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 15},
    };
    for (const row& r : rows)
        EXPECT_EQ(r.flags, rapi_file_flags_of(r.attributes)) << std::hex << r.attributes;
}

// Pins the order of the two masks and the fallback to FILE_ATTRIBUTE_NORMAL. In the third row,
// clearing 0x4000 (archive) and 0x8000 (read-only) would leave no attribute at all, so the result
// is FILE_ATTRIBUTE_NORMAL and not 0.
TEST(AttributeMasks, SetThenClearOnlyTheSettableFlags)
{
    struct row {
        DWORD before;
        uint32_t set, clear;
        DWORD after;
    } rows[] = {
        {FILE_ATTRIBUTE_NORMAL, 0x8000, 0, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY},
        {FILE_ATTRIBUTE_ARCHIVE, 0x1000 | 0x2000, 0, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 0, 0x4000 | 0x8000, FILE_ATTRIBUTE_NORMAL},
        // Clearing wins over setting the same flag.
        {FILE_ATTRIBUTE_ARCHIVE, 0x8000, 0x8000, FILE_ATTRIBUTE_ARCHIVE},
        // In ROM and ROM module can be reported but not changed.
        {FILE_ATTRIBUTE_ARCHIVE, 0x10000 | 0x20000, 0, FILE_ATTRIBUTE_ARCHIVE},
        {ce_attribute_inrom | ce_attribute_rommodule, 0, 0xFFFFFFFF, ce_attribute_inrom | ce_attribute_rommodule},
        // Bits outside the table are neither set nor cleared.
        {FILE_ATTRIBUTE_DIRECTORY, 0x0FFF, 0x0FFF, FILE_ATTRIBUTE_DIRECTORY},
    };
    // The hex output names the failing row by its three inputs.
    for (const row& r : rows)
        EXPECT_EQ(r.after, attributes_with_masks(r.before, r.set, r.clear))
            << std::hex << r.before << " set " << r.set << " clear " << r.clear;
}

// The reverse direction of the masks: hidden 0x1000, system 0x2000, archive 0x4000, read-only
// 0x8000, and the two ROM attributes 0x10000 and 0x20000. Unlike the setting of masks, this
// mapping does report the ROM flags.
TEST(AttributeMasks, JavaFlagsOfEveryRow)
{
    // Normal and directory have no Java flag, so a plain directory maps to 0.
    EXPECT_EQ(0, java_flags_of_attributes(FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000,
              java_flags_of_attributes(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                       FILE_ATTRIBUTE_READONLY | ce_attribute_inrom | ce_attribute_rommodule));
    EXPECT_EQ(0x8000, java_flags_of_attributes(FILE_ATTRIBUTE_READONLY));
}

// A pattern has a single separator between directory and mask, whether or not the directory ends
// in one. An empty mask becomes *.*, and an empty directory means the root. The last row checks
// that multi-byte UTF-8 characters survive the change of separators.
TEST(SearchPattern, SeparatorsTrailingSlashAndMask)
{
    struct row {
        const char* directory;
        const char* mask;
        const char* pattern;
    } rows[] = {
        {"/My Documents/notes", "", "\\My Documents\\notes\\*.*"},
        {"\\My Documents\\", "*.txt", "\\My Documents\\*.txt"},
        {"/My Documents/", "a?.b", "\\My Documents\\a?.b"},
        {"\\", "", "\\*.*"},
        {"/", "", "\\*.*"},
        {"", "", "\\*.*"},
        {"", "*.dll", "\\*.dll"},
        {"\\Temp\\\xc3\xa9t\xc3\xa9", "*", "\\Temp\\\xc3\xa9t\xc3\xa9\\*"},
    };
    for (const row& r : rows) {
        tutf_buffer pattern;
        ASSERT_TRUE(device_search_pattern(r.directory, r.mask, pattern));
        EXPECT_EQ(r.pattern, text_of(pattern)) << r.directory << " " << r.mask;
    }
}

// Separators are replaced one for one and doubled ones are not merged: the two slashes before d
// stay two backslashes.
TEST(SearchPattern, SeparatorsOfAPath)
{
    tutf_buffer path(text_view("/a/b\\c//d"));
    use_device_separators(path);
    EXPECT_EQ("\\a\\b\\c\\\\d", text_of(path));
}

// The two arguments act independently on a fixed base of 0x10B9: false as the first adds 0x4000,
// true as the second adds 0x2000, and both together add 0x6000.
TEST(Listing, FlagsAndTakenEntries)
{
    EXPECT_EQ(0x10B9u, find_all_flags(true, false));
    EXPECT_EQ(0x10B9u | 0x4000u, find_all_flags(false, false));
    EXPECT_EQ(0x10B9u | 0x2000u, find_all_flags(true, true));
    EXPECT_EQ(0x10B9u | 0x6000u, find_all_flags(false, true));

    // An entry is taken when its own kind is asked for, and the directory attribute decides the
    // kind. Being hidden makes no difference at this point, as the last row shows.
    struct row {
        DWORD attributes;
        bool files, directories, taken;
    } rows[] = {
        {FILE_ATTRIBUTE_NORMAL, true, false, true},   {FILE_ATTRIBUTE_NORMAL, false, true, false},
        {FILE_ATTRIBUTE_DIRECTORY, true, false, false}, {FILE_ATTRIBUTE_DIRECTORY, false, true, true},
        {FILE_ATTRIBUTE_DIRECTORY, false, false, false}, {FILE_ATTRIBUTE_ARCHIVE, false, false, false},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, true, true, true},
    };
    for (const row& r : rows)
        EXPECT_EQ(r.taken, listing_takes(r.attributes, r.files, r.directories))
            << std::hex << r.attributes << " " << r.files << r.directories;
}

// Checks how one find record becomes the numbers handed on to Java. The same spec is filled twice,
// so the second half also proves that values from the first fill are overwritten and not merged.
TEST(FileSpecRecord, NumbersFromFindData)
{
    ce_find_data data = {};
    data.dwFileAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    data.nFileSizeHigh = 1;
    data.nFileSizeLow = 0x80000001u; // the low half must not be sign-extended
    data.ftLastWriteTime = filetime_of_millis(1700000000123LL);
    deviceFileSpec spec;
    fill_spec_numbers(data, spec);
    // The high half contributes 1 shifted left by 32 and the low half 0x80000001, giving
    // 0x180000001. Sign-extending the low half would turn the result into a negative length.
    EXPECT_EQ(0x180000001LL, spec.length);
    // Read-only and hidden do not appear in specFlags, which holds 1 for a file and 3 for a
    // directory here.
    EXPECT_EQ(1, spec.specFlags);
    // Read-only 0x8000 plus hidden 0x1000. The system attribute is set in the input as well, but
    // its 0x2000 is not carried into the record.
    EXPECT_EQ(0x9000, spec.flagsAndPermissions);
    EXPECT_EQ(1700000000123LL, spec.modifiedTime);

    data.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    data.nFileSizeHigh = 0xFFFFFFFFu;
    data.nFileSizeLow = 0xFFFFFFFFu;
    fill_spec_numbers(data, spec);
    EXPECT_EQ(3, spec.specFlags);
    EXPECT_EQ(0, spec.flagsAndPermissions);
    // With all 64 bits set, the unsigned size reads as -1 once it is stored in the signed length.
    EXPECT_EQ(-1, spec.length);
}

// Each time must survive the trip from milliseconds to FILETIME and back, and the device
// conversion must agree with the helper in both halves. The values include 0 and ones with odd
// milliseconds, so rounding to whole seconds would be noticed.
TEST(DeviceTime, JavaTimesBothWays)
{
    for (int64_t millis : {0LL, 1LL, 951782400000LL, 1700000000123LL, 4102444800999LL}) {
        FILETIME ft = filetime_of_millis(millis);
        EXPECT_EQ(millis, device_time_millis(ft)) << millis;
        FILETIME back = {};
        ASSERT_TRUE(device_filetime_of_millis(millis, back)) << millis;
        EXPECT_EQ(ft.dwLowDateTime, back.dwLowDateTime) << millis;
        EXPECT_EQ(ft.dwHighDateTime, back.dwHighDateTime) << millis;
    }
}

// The conversion reports false yet still fills its output with the current time, which is what a
// caller that ignores the result ends up using.
TEST(DeviceTime, UnconvertibleJavaTimeGivesNow)
{
    FILETIME ft = {};
    // Half of INT64_MIN is far outside what a FILETIME can hold, since each millisecond is 10000
    // of its units.
    EXPECT_FALSE(device_filetime_of_millis(INT64_MIN / 2, ft));
    // now, to within a minute
    FILETIME now_ft;
    GetSystemTimeAsFileTime(&now_ft);
    ULARGE_INTEGER a, b;
    a.LowPart = ft.dwLowDateTime;
    a.HighPart = ft.dwHighDateTime;
    b.LowPart = now_ft.dwLowDateTime;
    b.HighPart = now_ft.dwHighDateTime;
    // FILETIME counts in units of 100 nanoseconds, so dividing by 10000000 gives seconds. The
    // unsigned difference is cast to signed first, so a time slightly earlier than now gives a
    // small negative number and not a huge one.
    long long diff = static_cast<long long>(a.QuadPart - b.QuadPart) / 10000000;
    EXPECT_LT(diff < 0 ? -diff : diff, 60);
}

// The target is quoted even when empty, and the space after the closing quote stays when there are
// no arguments. The last row checks that UTF-8 input comes out as the device's wide characters.
TEST(CommandTexts, ShortcutTarget)
{
    struct row {
        const char* target;
        const char* arguments;
        const wchar_t* text;
    } rows[] = {
        {"\\Windows\\nuv.exe", "-a b", L"\"\\Windows\\nuv.exe\" -a b"},
        {"\\Windows\\nuv.exe", "", L"\"\\Windows\\nuv.exe\" "},
        {"", "", L"\"\" "},
        {"\\\xc3\xa9.exe", "\xe2\x82\xac", L"\"\\\u00e9.exe\" \u20ac"},
    };
    for (const row& r : rows) {
        twchar_buffer text;
        ASSERT_TRUE(shortcut_target_text(r.target, r.arguments, text));
        EXPECT_EQ(std::wstring(r.text), text_of(text)) << r.target;
    }
}

// Whether the prefix is null is passed apart from its text, because only a null prefix brings in
// the default "activesyncmobile:". An empty prefix adds nothing, and an empty address is accepted.
TEST(CommandTexts, ConnectionText)
{
    struct row {
        bool prefix_null;
        const char* prefix;
        const char* address;
        const char* text;
    } rows[] = {
        {true, "", "192.168.55.100:4000", "activesyncmobile:192.168.55.100:4000"},
        {true, "", "", "activesyncmobile:"},
        {false, "", "host:1", "host:1"},
        {false, "tcp:", "host:1", "tcp:host:1"},
        {false, "tcp:", "", "tcp:"},
        {false, "", "", ""},
    };
    for (const row& r : rows) {
        tutf_buffer text;
        ASSERT_TRUE(mobile_connection_text(r.prefix_null, r.prefix, r.address, text));
        EXPECT_EQ(r.text, text_of(text)) << r.prefix << "|" << r.address;
    }
}

// The last three characters are replaced by exe without checking what they are: upper case and a
// bare "dll" work too. In the row ending in two accented letters, those three characters take five
// bytes in UTF-8, so cutting bytes would leave part of the old ending behind. Fewer than three
// characters fail and leave the output empty.
TEST(CommandTexts, ProgramPathBesideTheLibrary)
{
    struct row {
        const wchar_t* library;
        bool ok;
        const char* program;
    } rows[] = {
        {L"\\Program Files\\nuv\\nuv.dll", true, "\\Program Files\\nuv\\nuv.exe"},
        {L"\\nuv.DLL", true, "\\nuv.exe"},
        {L"dll", true, "exe"},
        {L"\\\u00e9t\u00e9.dll", true, "\\\xc3\xa9t\xc3\xa9.exe"},
        // The last three characters, not bytes of the UTF-8 form.
        {L"\\nuv.d\u00e9\u00e9", true, "\\nuv.exe"},
        {L"ll", false, ""},
        {L"", false, ""},
    };
    for (const row& r : rows) {
        tutf_buffer program;
        EXPECT_EQ(r.ok, mobile_program_path(r.library, static_cast<uint32_t>(wcslen(r.library)), program));
        EXPECT_EQ(r.program, text_of(program));
    }
}

// The second argument is a size in bytes and the third the buffer's capacity in units of two
// bytes. A size of 8 covers four units, and the terminator at index 3 ends the text at 3.
TEST(DeviceString, StopsAtTheReportedSizeAndTheTerminator)
{
    wchar_t buffer[8] = {L'a', L'b', L'c', 0, L'x', L'y', L'z', L'w'};
    EXPECT_EQ(3u, device_string_units(buffer, 8, 8));  // with its terminator
    EXPECT_EQ(2u, device_string_units(buffer, 4, 8));  // stored without one
    // Three bytes hold one whole unit, and the leftover byte is dropped.
    EXPECT_EQ(1u, device_string_units(buffer, 3, 8));  // an odd byte is no unit
    EXPECT_EQ(0u, device_string_units(buffer, 0, 8));
    wchar_t unterminated[4] = {L'p', L'q', L'r', L's'};
    // 400 bytes would be 200 units, so the capacity of 4 sets the limit.
    EXPECT_EQ(4u, device_string_units(unterminated, 400, 4)); // never past the buffer
}
