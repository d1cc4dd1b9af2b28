// A fresh directory under the temporary folder for one test, removed with
// everything in it afterwards; files are made with given sizes and times.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/tbuffer.h"

namespace file_test {

// Gives file tests a scratch directory and the means to fill it. scratch_dir makes the directory
// in SetUp and deletes it in TearDown; in between, its helpers take UTF-8 names relative to it,
// build the path with at and widen it for the wide Windows calls. root_w and root hold the same
// path in UTF-16 and UTF-8, and both are set by SetUp, so a derived fixture with its own SetUp
// must call this one first.
inline std::wstring widen(const std::string& utf8)
{
    tunicode_buffer w{text_view(utf8.c_str(), static_cast<int32_t>(utf8.size()))};
    return std::wstring(w.text(), w.length());
}

inline std::string narrow(const std::wstring& wide)
{
    tutf_buffer u;
    u.append_utf16(wide.c_str(), static_cast<uint32_t>(wide.size()));
    return std::string(u.text(), u.length());
}

// Works depth first, because RemoveDirectoryW only removes an empty directory. A directory that
// does not exist is no error: the search fails and nothing is deleted.
inline void remove_tree(const std::wstring& dir)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            // Following ".." would delete the parent directory's contents.
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = dir + L"\\" + name;
            // DeleteFileW refuses a read-only file. The directory test below uses the attributes
            // the scan read before this change.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(dir.c_str());
}

class scratch_dir : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // Counts the tests of this process; together with the process id it keeps apart runs going
        // on at the same time.
        static int serial = 0;
        root_w = std::wstring(temp) + L"nuv_files_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(++serial);
        // Process ids are reused, so an aborted run may have left a directory of this name, on
        // which CreateDirectoryW would fail.
        remove_tree(root_w);
        ASSERT_TRUE(CreateDirectoryW(root_w.c_str(), nullptr));
        root = narrow(root_w);
    }
    void TearDown() override { remove_tree(root_w); }

    // A path under the directory, in UTF-8, with backslashes.
    std::string at(const std::string& name) const { return root + "\\" + name; }

    void make_file(const std::string& name, size_t size = 0, DWORD attributes = 0)
    {
        std::wstring path = widen(at(name));
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
        std::string bytes(size, 'x');
        DWORD written = 0;
        if (size)
            WriteFile(h, bytes.data(), static_cast<DWORD>(size), &written, nullptr);
        CloseHandle(h);
        // Set only after the content is written and the handle closed, so even a read-only file
        // can be given a size.
        if (attributes)
            SetFileAttributesW(path.c_str(), attributes);
    }
    void make_dir(const std::string& name, DWORD attributes = 0)
    {
        std::wstring path = widen(at(name));
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << name;
        if (attributes)
            SetFileAttributesW(path.c_str(), attributes);
    }
    // Sets the last-write time to the given day of 2020 at noon UTC.
    void set_day(const std::string& name, int day)
    {
        std::wstring path = widen(at(name));
        // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory too.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
        // The month is always March, so day 17 means 17 March 2020.
        SYSTEMTIME st = {};
        st.wYear = 2020;
        st.wMonth = 3;
        st.wDay = static_cast<WORD>(day);
        st.wHour = 12;
        FILETIME ft;
        SystemTimeToFileTime(&st, &ft);
        SetFileTime(h, nullptr, nullptr, &ft);
        CloseHandle(h);
    }
    bool exists(const std::string& name) const
    {
        return GetFileAttributesW(widen(at(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    std::wstring root_w;
    std::string root;
};

} // namespace file_test
