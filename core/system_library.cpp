/*
 * Tries the load with the search flag first and builds a path by hand only on the one error that
 * means the flag was refused; both attempts go through the loader table.
 */
#include "core/system_library.h"

#include <cstring>

const library_loader system_library_loader = {LoadLibraryExA, GetSystemDirectoryA};

HMODULE load_system_library(const char* name, const library_loader& loader)
{
    HMODULE module = loader.load_library_ex(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module || GetLastError() != ERROR_INVALID_PARAMETER)
        return module;
    char path[MAX_PATH];
    UINT folder = loader.get_system_directory(path, MAX_PATH);
    size_t length = std::strlen(name);
    // Leaves room for the backslash and the NUL: folder 19 and name 8 need 29 bytes.
    if (folder == 0 || folder >= MAX_PATH || folder + 1 + length >= MAX_PATH) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    path[folder] = '\\';
    std::memcpy(path + folder + 1, name, length + 1);
    // Its own dependencies are looked for beside it first.
    return loader.load_library_ex(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
