// The bounded read of a user's file, on this system's files.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "bounded_file.h"

namespace {

class BoundedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
        folder = std::wstring(temp) + L"nuv_bounded_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    void TearDown() override
    {
        for (const auto& f : made)
            DeleteFileW(f.c_str());
        RemoveDirectoryW((folder + L"\\dir.vmoptions").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    std::wstring write(const std::wstring& name, const std::string& bytes)
    {
        std::wstring path = folder + L"\\" + name;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(file);
        made.push_back(path);
        return path;
    }
    std::wstring folder;
    std::vector<std::wstring> made;
};

TEST_F(BoundedFile, RegularFilesUpToTheLimitOnly)
{
    std::string bytes;
    EXPECT_EQ(file_read::read, win32_read_file(write(L"empty", ""), 16, &bytes));
    EXPECT_EQ("", bytes);
    std::string full(65536, 'x');
    full[0] = 'a', full[65535] = 'z';
    EXPECT_EQ(file_read::read, win32_read_file(write(L"full", full), 65536, &bytes));
    EXPECT_EQ(full, bytes);
    bytes = "stale";
    EXPECT_EQ(file_read::too_large, win32_read_file(write(L"over", full + "!"), 65536, &bytes));
    EXPECT_EQ("", bytes);
    EXPECT_EQ(file_read::missing, win32_read_file(folder + L"\\none.vmoptions", 16, &bytes));
    EXPECT_EQ(file_read::missing, win32_read_file(folder + L"\\no folder\\a.vmoptions", 16, &bytes));
    ASSERT_TRUE(CreateDirectoryW((folder + L"\\dir.vmoptions").c_str(), nullptr));
    EXPECT_EQ(file_read::not_a_file, win32_read_file(folder + L"\\dir.vmoptions", 16, &bytes));
    // Devices, also by the old names that stand for them in any folder:
    // never read, and no open waits on them. Opened, they are known by
    // their kind (Wine gives them a file's attributes).
    EXPECT_EQ(file_read::not_a_file, win32_read_file(folder + L"\\NUL.vmoptions", 16, &bytes));
    EXPECT_EQ(file_read::not_a_file, win32_read_file(folder + L"\\COM1.vmoptions", 16, &bytes));
    for (std::wstring device : {std::wstring(L"\\\\.\\NUL"), folder + L"\\NUL.vmoptions", folder + L"\\CON.vmoptions",
                                folder + L"\\COM1.vmoptions"}) {
        bytes = "stale";
        file_read got = win32_read_file(device, 16, &bytes);
        EXPECT_TRUE(got == file_read::not_a_file || got == file_read::failed) << int(got);
        EXPECT_EQ("", bytes);
    }
    EXPECT_EQ(file_read::read, win32_read_file(write(L"\u0141\u65e5.vmoptions", "-Xmx1g"), 16, &bytes));
    EXPECT_EQ("-Xmx1g", bytes);
}

// A file an editor holds open without sharing: refused at once, no wait.
TEST_F(BoundedFile, FileHeldWithoutSharingFailsAtOnce)
{
    std::wstring path = write(L"held.vmoptions", "-Xmx1g");
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    std::string bytes;
    EXPECT_EQ(file_read::failed, win32_read_file(path, 16, &bytes));
    CloseHandle(held);
    EXPECT_EQ(file_read::read, win32_read_file(path, 16, &bytes));
}

// A file another program writes, shared as editors share it, is read.
TEST_F(BoundedFile, FileOpenForWritingSharedIsRead)
{
    std::wstring path = write(L"shared.vmoptions", "-Xmx1g");
    HANDLE open = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, open);
    std::string bytes;
    EXPECT_EQ(file_read::read, win32_read_file(path, 16, &bytes));
    EXPECT_EQ("-Xmx1g", bytes);
    CloseHandle(open);
}

}  // namespace
