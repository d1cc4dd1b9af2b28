// The call layer's FindNextFile and SetFileAttributes: the ANSI call only
// when the wide one is a stub, an ANSI record widened from UTF-8, and a
// wide failure's own error kept otherwise.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/file_info.h"
#include "files/fs_calls.h"

namespace {

struct log {
    int wide = 0, ansi = 0;
    DWORD wide_error = ERROR_CALL_NOT_IMPLEMENTED;
    std::string ansi_path;
    DWORD ansi_attributes = 0;
};
log calls;

BOOL WINAPI next_w(HANDLE, LPWIN32_FIND_DATAW)
{
    ++calls.wide;
    SetLastError(calls.wide_error);
    return FALSE;
}
BOOL WINAPI next_a(HANDLE, LPWIN32_FIND_DATAA data)
{
    ++calls.ansi;
    std::memset(data, 0, sizeof *data);
    // The UTF-8 bytes of U+00DF, which the test expects as a single wide character.
    std::strcpy(data->cFileName, "\xc3\x9f.txt");
    data->dwFileAttributes = FILE_ATTRIBUTE_HIDDEN;
    data->nFileSizeLow = 42;
    return TRUE;
}
BOOL WINAPI set_w(LPCWSTR, DWORD)
{
    ++calls.wide;
    SetLastError(calls.wide_error);
    return FALSE;
}
BOOL WINAPI set_a(LPCSTR path, DWORD attributes)
{
    ++calls.ansi;
    calls.ansi_path = path ? path : "(null)";
    calls.ansi_attributes = attributes;
    return TRUE;
}

class layer_standins : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls = log();
        // Starts from the system's table, so calls other than the four replaced below stay real.
        api_ = fs_system_api();
        api_.find_next_file_w = next_w;
        api_.find_next_file_a = next_a;
        api_.set_file_attributes_w = set_w;
        api_.set_file_attributes_a = set_a;
        fs_use_api(&api_);
    }
    // The installed table is a member of the fixture, so the layer must let go of it before the
    // fixture is destroyed.
    void TearDown() override { fs_use_api(nullptr); }
    fs_api api_;
};

TEST_F(layer_standins, StubbedWideCallsRetryAnsi)
{
    WIN32_FIND_DATAW data = {};
    ASSERT_TRUE(fs_find_next_file(reinterpret_cast<HANDLE>(1), &data));
    EXPECT_EQ(calls.ansi, 1);
    EXPECT_STREQ(data.cFileName, L"\u00df.txt");
    EXPECT_EQ(data.nFileSizeLow, 42u);
    EXPECT_EQ(info_flags_of(data.dwFileAttributes), info_exists | info_file | info_hidden);

    EXPECT_TRUE(fs_set_file_attributes(text_view("C:\\d\xc3\xa9j\xc3\xa0"), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(calls.ansi_path, "C:\\d\xc3\xa9j\xc3\xa0");
    EXPECT_EQ(calls.ansi_attributes, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    // One wide attempt for each of the two operations: the ANSI call comes second, not instead.
    EXPECT_EQ(calls.wide, 2);
}

TEST_F(layer_standins, OtherWideFailuresKeepTheirError)
{
    calls.wide_error = ERROR_NO_MORE_FILES;
    WIN32_FIND_DATAW data = {};
    EXPECT_FALSE(fs_find_next_file(reinterpret_cast<HANDLE>(1), &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    calls.wide_error = ERROR_ACCESS_DENIED;
    EXPECT_FALSE(fs_set_file_attributes(text_view("C:\\x"), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Covers both operations, as the log is not cleared between them.
    EXPECT_EQ(calls.ansi, 0);
}

} // namespace
