// Reading a small file of a user's without ever waiting on it.
#pragma once

#include <cstddef>
#include <string>

// How a bounded read ended.
enum class file_read {
    read,
    missing,     // no file or folder of that name
    not_a_file,  // a directory, device or pipe
    too_large,   // more than the limit
    failed,      // there, but it cannot be opened or read
};

// The bytes of path when it is a regular file of at most limit bytes. The
// file is opened shared every way (an editor holding it keeps it) and
// checked to be a file on a disk before anything is read.
file_read win32_read_file(const std::wstring& path, size_t limit, std::string* bytes);
