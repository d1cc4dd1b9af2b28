#include "bounded_file.h"

#include <windows.h>

#include <utility>

#include "win32_handles.h"

file_read win32_read_file(const std::wstring& path, size_t limit, std::string* bytes)
{
    bytes->clear();
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? file_read::missing
                                                                               : file_read::failed;
    }
    // Known before the open: opening a device or a pipe may wait.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        return file_read::not_a_file;
    HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return file_read::failed;
    unique_handle file(opened);
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return file_read::not_a_file;
    if (!GetFileInformationByHandle(file.get(), &info))
        return file_read::failed;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return file_read::not_a_file;
    if (info.nFileSizeHigh || info.nFileSizeLow > limit)
        return file_read::too_large;
    // One byte more than the limit: a file that grew since is still seen too large.
    std::string data(limit + 1, '\0');
    size_t got = 0;
    while (got < data.size()) {
        DWORD chunk = 0;
        if (!ReadFile(file.get(), &data[got], DWORD(data.size() - got), &chunk, nullptr))
            return file_read::failed;
        if (chunk == 0)
            break;
        got += chunk;
    }
    if (got > limit)
        return file_read::too_large;
    data.resize(got);
    *bytes = std::move(data);
    return file_read::read;
}
