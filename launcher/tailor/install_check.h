// What a start depends on besides the VM: the files its launch line names,
// nuv.jar and the class path's folders, looked at as facts of an install,
// with a warning for each that would break the start.
#pragma once

#include <string>
#include <vector>

#include "explain.h"

// The file system as the check sees it, read-only.
class install_view {
public:
    virtual ~install_view() = default;
    virtual bool is_file(const std::wstring& path) = 0;
    virtual bool is_folder(const std::wstring& path) = 0;
    // The names of the folders in folder whose names end in "-lib" (any case).
    virtual std::vector<std::wstring> lib_folders(const std::wstring& folder) = 0;
};

// The arguments of a launch line's text that end in ".nuv" or ".jar" (any
// case), as the launcher splits it.
std::vector<std::wstring> launch_line_files(const std::wstring& line);

// Adds the install's facts to e (topics "needed file", "class path folder"
// and "warning", UTF-8), for the copy at copy_path (a full path) whose launch
// line is line; e is the explanation of its start so far.
void check_install(const std::wstring& copy_path, const std::wstring& line, install_view& view, explanation& e);
