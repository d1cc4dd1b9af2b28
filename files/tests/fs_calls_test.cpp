#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/twin32.h"
#include "core/unique_win32.h"
#include "files/fs_calls.h"
#include "files/tests/temp_dir.h"

namespace {

// Stand-ins that record what the wrappers asked for.
struct call_log {
    int wide_calls = 0;
    int ansi_calls = 0;
    // By default a wide call fails with the one error on which the wrappers turn to the ANSI call.
    // A test that sets another code expects the wrapper to stop there.
    DWORD wide_error = ERROR_CALL_NOT_IMPLEMENTED;
    std::string ansi_path;
    // Kept apart from ansi_path, because note_ansi stores a null path as "" and the two could not
    // be told apart afterwards.
    bool ansi_path_null = false;
    // Size queries: what the second call reports.
    std::wstring listing;
    std::wstring grown_listing;
    // Calls numbered above this value answer from grown_listing: with 1, the first call uses
    // listing and the second and later ones grown_listing. -1 turns the change off.
    int grow_after_calls = -1;
};
call_log log_;

void note_ansi(LPCSTR path)
{
    ++log_.ansi_calls;
    log_.ansi_path_null = path == nullptr;
    log_.ansi_path = path ? path : "";
}

DWORD WINAPI attributes_w(LPCWSTR)
{
    ++log_.wide_calls;
    SetLastError(log_.wide_error);
    return INVALID_FILE_ATTRIBUTES;
}
DWORD WINAPI attributes_a(LPCSTR path)
{
    note_ansi(path);
    return FILE_ATTRIBUTE_ARCHIVE;
}
BOOL WINAPI delete_w(LPCWSTR)
{
    ++log_.wide_calls;
    SetLastError(log_.wide_error);
    return FALSE;
}
BOOL WINAPI delete_a(LPCSTR path)
{
    note_ansi(path);
    return TRUE;
}
HANDLE WINAPI find_w(LPCWSTR, LPWIN32_FIND_DATAW)
{
    ++log_.wide_calls;
    SetLastError(log_.wide_error);
    return INVALID_HANDLE_VALUE;
}
// Fills just the fields the tests compare. The handle is an invented number, so a test must not
// close it.
HANDLE WINAPI find_a(LPCSTR path, LPWIN32_FIND_DATAA data)
{
    note_ansi(path);
    data->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    data->nFileSizeLow = 1234;
    strcpy(data->cFileName, "d\xC3\xA9j\xC3\xA0.txt"); // "déjà.txt" in UTF-8
    strcpy(data->cAlternateFileName, "DEJA~1.TXT");
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x1234));
}

// A listing that may change between the size query and the fetch.
DWORD WINAPI drives_w(DWORD size, LPWSTR buffer)
{
    // Counted before the list is chosen, so the first call already sees 1 here.
    ++log_.wide_calls;
    const std::wstring& list =
        log_.grow_after_calls >= 0 && log_.wide_calls > log_.grow_after_calls ? log_.grown_listing : log_.listing;
    // The size asked for includes the final zero, the length returned on success does not. A list
    // of 4 units answers 5 to a buffer that is too small and 4 once it has been copied.
    DWORD needed = static_cast<DWORD>(list.size()) + 1;
    if (size < needed)
        return needed;
    // Copied by length, since a drive list holds a zero after each root and a string copy would
    // stop at the first.
    std::copy(list.begin(), list.end(), buffer);
    buffer[list.size()] = 0;
    return static_cast<DWORD>(list.size());
}
DWORD WINAPI full_path_w(LPCWSTR, DWORD size, LPWSTR buffer, LPWSTR*)
{
    return drives_w(size, buffer);
}

// Starts from the real table, so a call that is not replaced here still reaches the system.
fs_api standins()
{
    fs_api api = fs_system_api();
    api.get_file_attributes_w = attributes_w;
    api.get_file_attributes_a = attributes_a;
    api.delete_file_w = delete_w;
    api.delete_file_a = delete_a;
    api.find_first_file_w = find_w;
    api.find_first_file_a = find_a;
    api.get_logical_drive_strings_w = drives_w;
    api.get_full_path_name_w = full_path_w;
    return api;
}

// The installed table is the member itself, so a test can exchange an entry of api_ after SetUp
// and the wrappers use the new one.
class with_standins : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_ = call_log();
        api_ = standins();
        fs_use_api(&api_);
    }
    void TearDown() override { fs_use_api(nullptr); }
    fs_api api_;
};

std::wstring widen(const std::string& utf8)
{
    tunicode_buffer b(text_view(utf8.c_str()));
    return std::wstring(b.text(), b.length());
}

} // namespace

TEST_F(with_standins, wide_stub_falls_back_to_ansi_with_the_utf8_bytes)
{
    EXPECT_EQ(fs_get_file_attributes("C:\\d\xC3\xA9j\xC3\xA0"), DWORD(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(log_.wide_calls, 1);
    EXPECT_EQ(log_.ansi_calls, 1);
    EXPECT_EQ(log_.ansi_path, "C:\\d\xC3\xA9j\xC3\xA0");
}

// The lambdas capture nothing, which lets them become plain function pointers; they can still
// count because log_ is global.
TEST_F(with_standins, working_wide_calls_never_reach_ansi)
{
    api_.get_file_attributes_w = [](LPCWSTR) -> DWORD {
        ++log_.wide_calls;
        return FILE_ATTRIBUTE_DIRECTORY;
    };
    api_.delete_file_w = [](LPCWSTR) -> BOOL {
        ++log_.wide_calls;
        return TRUE;
    };
    api_.find_first_file_w = [](LPCWSTR, LPWIN32_FIND_DATAW data) -> HANDLE {
        ++log_.wide_calls;
        wcscpy(data->cFileName, L"wide");
        return reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x99));
    };
    EXPECT_EQ(fs_get_file_attributes("C:\\x"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(fs_delete_file("C:\\x"));
    WIN32_FIND_DATAW data{};
    EXPECT_EQ(fs_find_first_file("C:\\*", &data), reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x99)));
    EXPECT_EQ(std::wstring(data.cFileName), L"wide");
    EXPECT_EQ(log_.wide_calls, 3);
    EXPECT_EQ(log_.ansi_calls, 0);
}

TEST_F(with_standins, empty_path_reaches_the_ansi_call_as_null)
{
    EXPECT_TRUE(fs_delete_file(""));
    EXPECT_TRUE(log_.ansi_path_null);
}

// Falling back is tied to one error code. For a real failure a second try through ANSI could hide
// the cause, and the code must still be readable after the wrapper has returned.
TEST_F(with_standins, other_wide_failure_keeps_its_error_and_calls_no_ansi)
{
    for (DWORD error : {DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_ACCESS_DENIED), DWORD(ERROR_INVALID_NAME)}) {
        // Must come before the next line, because the reset also puts wide_error back to its
        // default.
        log_ = call_log();
        log_.wide_error = error;
        EXPECT_EQ(fs_get_file_attributes("x"), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), error);
        EXPECT_FALSE(fs_delete_file("x"));
        EXPECT_EQ(GetLastError(), error);
        WIN32_FIND_DATAW data;
        EXPECT_EQ(fs_find_first_file("x*", &data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), error);
        EXPECT_EQ(log_.ansi_calls, 0);
    }
}

// The ten bytes of the long name must come out as eight wide characters, which shows that the ANSI
// record is decoded as UTF-8 and not byte by byte. Numbers and attributes carry over unchanged.
TEST_F(with_standins, ansi_find_record_is_widened)
{
    WIN32_FIND_DATAW data{};
    HANDLE h = fs_find_first_file("C:\\*", &data);
    EXPECT_EQ(h, reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x1234)));
    EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(data.nFileSizeLow, 1234u);
    EXPECT_EQ(std::wstring(data.cFileName), L"d\u00e9j\u00e0.txt");
    EXPECT_EQ(std::wstring(data.cAlternateFileName), L"DEJA~1.TXT");
}

TEST_F(with_standins, drive_strings_are_joined_with_bars)
{
    // The explicit lengths keep the zeros inside the lists; without them a wstring would end after
    // the first root. Twelve units with three zeros become three roots and two bars, as the last
    // zero adds none.
    struct {
        std::wstring listing;
        std::string joined;
    } cases[] = {
        {std::wstring(L"C:\\\0D:\\\0E:\\\0", 12), "C:\\|D:\\|E:\\"},
        {std::wstring(L"C:\\\0", 4), "C:\\"},
        // 26 drives: 104 units, past the first buffer of 40.
        {[] { std::wstring s; for (wchar_t c = L'A'; c <= L'Z'; ++c) { s += c; s += L":\\"; s += L'\0'; } return s; }(),
         [] { std::string s; for (char c = 'A'; c <= 'Z'; ++c) { if (c != 'A') s += '|'; s += c; s += ":\\"; } return s; }()},
    };
    for (auto& c : cases) {
        log_ = call_log();
        log_.listing = c.listing;
        // Text already in the buffer shows that the wrapper appends instead of replacing.
        tutf_buffer out("prefix:");
        EXPECT_NE(fs_get_logical_drive_strings(out), 0u);
        EXPECT_EQ(std::string(out.text()), "prefix:" + c.joined);
    }
}

TEST_F(with_standins, size_query_whose_answer_grows_between_calls_is_asked_again)
{
    // 26 drives, then a 27th entry appears between the size query and the fetch.
    std::wstring many;
    for (wchar_t c = L'A'; c <= L'Z'; ++c)
        many += std::wstring{c, L':', L'\\', L'\0'};
    log_.listing = many;
    // The first answer is 104 + 1 units. By the fetch the list has grown by 8, so a buffer of 105
    // is refused with 113 and a third call is needed.
    log_.grown_listing = many + std::wstring(L"\\\\?\\X:\\\0", 8);
    log_.grow_after_calls = 1;
    tutf_buffer out;
    EXPECT_NE(fs_get_logical_drive_strings(out), 0u);
    std::string text = out.text();
    EXPECT_EQ(text.substr(text.size() - 8), "|\\\\?\\X:\\");

    log_ = call_log();
    log_.listing = L"C:\\short";
    // The expected result is this path, so the first answer may serve as a size but not as the
    // path. The returned length is 33, without the final zero.
    log_.grown_listing = L"C:\\a\\much\\longer\\path\\than\\before";
    log_.grow_after_calls = 1;
    tutf_buffer path;
    EXPECT_EQ(fs_get_full_path_name("short", path), DWORD(log_.grown_listing.size()));
    EXPECT_EQ(widen(path.text()), log_.grown_listing);
}

// The retries need a bound: a buffer of 50 is told 60, one of 60 is told 70, and so on. On giving
// up, the wrapper returns 0 and leaves the caller's text as it was.
TEST_F(with_standins, size_query_that_never_settles_fails_and_appends_nothing)
{
    // Every call reports a larger size than the buffer it was given.
    api_.get_full_path_name_w = [](LPCWSTR, DWORD size, LPWSTR, LPWSTR*) -> DWORD { return size + 10; };
    tutf_buffer out("keep");
    EXPECT_EQ(fs_get_full_path_name("x", out), 0u);
    EXPECT_STREQ(out.text(), "keep");
}

// The real system from here on.


TEST(fs_calls, non_ascii_paths_through_every_path_call)
{
    temp_dir dir;
    EXPECT_EQ(fs_get_file_attributes(dir.path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    std::string a = dir.file("\xC3\x9F\xE2\x82\xAC.txt"); // "ß€.txt"
    std::string b = dir.file("\xCE\xA9.txt");             // "Ω.txt"
    HANDLE h = fs_create_file(a.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Opened with share mode 0, so the rename and the delete further down would fail while this
    // handle is open.
    CloseHandle(h);
    // The file exists under its wide name, not under the UTF-8 bytes read as ANSI.
    EXPECT_NE(GetFileAttributesW(widen(a).c_str()), INVALID_FILE_ATTRIBUTES);

    WIN32_FIND_DATAW data{};
    std::string pattern = dir.path + "\\*.txt";
    unique_hfind find(fs_find_first_file(pattern.c_str(), &data));
    ASSERT_TRUE(find.valid());
    EXPECT_EQ(std::wstring(data.cFileName), L"\u00df\u20ac.txt");

    EXPECT_TRUE(fs_move_file(a.c_str(), b.c_str()));
    EXPECT_EQ(fs_get_file_attributes(a.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_NE(fs_get_file_attributes(b.c_str()), INVALID_FILE_ATTRIBUTES);

    tutf_buffer full;
    EXPECT_NE(fs_get_full_path_name(b.c_str(), full), 0u);
    EXPECT_EQ(std::string(full.text()), b);

    EXPECT_TRUE(fs_delete_file(b.c_str()));
    EXPECT_FALSE(fs_delete_file(b.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(fs_calls, failing_calls_leave_their_error)
{
    EXPECT_EQ(fs_create_file("C:\\no such dir\\x", GENERIC_READ, 0, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(fs_remove_directory("C:\\no such dir"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(fs_create_directory("C:\\no such dir\\sub"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST(fs_calls, opened_handles_are_not_inheritable)
{
    temp_dir dir;
    std::string f = dir.file("inherit.txt");
    thandle h(fs_create_file(f.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0));
    ASSERT_TRUE(h.valid());
    // Preset with all bits set, so the check below fails if the query leaves the value unwritten.
    DWORD flags = 0xFFFFFFFF;
    ASSERT_TRUE(GetHandleInformation(h.get(), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
}

TEST(fs_calls, drives_and_volumes_of_the_system)
{
    tutf_buffer roots;
    ASSERT_NE(fs_get_logical_drive_strings(roots), 0u);
    std::string text = roots.text();
    EXPECT_EQ(text.substr(0, 3), "C:\\");
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_NE(text.back(), '|');
    EXPECT_EQ(fs_get_drive_type("C:\\"), UINT(DRIVE_FIXED));

    tutf_buffer name, file_system;
    EXPECT_TRUE(fs_get_volume_information("C:\\", name, file_system));
    EXPECT_GT(file_system.length(), 0u);
    ULARGE_INTEGER total{};
    EXPECT_TRUE(fs_get_disk_free_space_ex("C:\\", nullptr, &total, nullptr));
    EXPECT_GT(total.QuadPart, 0u);

    tutf_buffer cwd;
    EXPECT_NE(fs_get_current_directory(cwd), 0u);
    // Index 1 means one drive letter before the colon; the test therefore has to run from a
    // directory on a drive, not from a network path.
    EXPECT_EQ(std::string(cwd.text()).find(":\\"), 1u);
}

TEST(fs_calls, error_mode_gains_fail_critical_errors_and_keeps_the_rest)
{
    UINT before = GetErrorMode();
    // SetErrorMode replaces the whole mode. Two other bits are set first, so a wrapper that wrote
    // its own bit without merging would lose them.
    SetErrorMode(SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    fs_fail_critical_errors();
    UINT mode = GetErrorMode();
    // The mode belongs to the whole process, so it is put back before the checks.
    SetErrorMode(before);
    EXPECT_EQ(mode & SEM_FAILCRITICALERRORS, UINT(SEM_FAILCRITICALERRORS));
    EXPECT_EQ(mode & SEM_NOGPFAULTERRORBOX, UINT(SEM_NOGPFAULTERRORBOX));
    EXPECT_EQ(mode & SEM_NOOPENFILEERRORBOX, UINT(SEM_NOOPENFILEERRORBOX));
}
