// Loading a system library by name: the safe search, and the system folder
// by full path where the loader does not know the safe-search flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/system_library.h"

namespace {

// The loader's stand-in: each call recorded, each answer set by the case.
struct loader_standin {
    struct call {
        std::string name;
        DWORD flags;
    };
    static inline std::vector<call> calls;
    static inline std::vector<DWORD> errors;  // per call: 0 loads, else fails with it
    static inline const char* system_folder = "C:\\windows\\system32";

    static HMODULE WINAPI load(LPCSTR name, HANDLE file, DWORD flags)
    {
        EXPECT_EQ(nullptr, file);
        size_t at = calls.size();
        calls.push_back({name, flags});
        DWORD error = at < errors.size() ? errors[at] : ERROR_MOD_NOT_FOUND;
        if (error == 0)
            return reinterpret_cast<HMODULE>(0x10000);
        SetLastError(error);
        return nullptr;
    }
    static UINT WINAPI folder(LPSTR out, UINT size)
    {
        if (!system_folder)
            return 0;
        UINT n = static_cast<UINT>(strlen(system_folder));
        if (n >= size)
            return n + 1;
        memcpy(out, system_folder, n + 1);
        return n;
    }
};

TEST(SystemLibrary, SafeSearchThenTheSystemFolderWhereItsFlagsAreUnknown)
{
    const library_loader standin = {loader_standin::load, loader_standin::folder};
    const std::string long_folder = "C:\\" + std::string(MAX_PATH - 12, 'f');
    const struct {
        const char* folder;
        std::vector<DWORD> errors;
        bool loaded;
        std::vector<std::string> names;  // what the loader was asked for, in order
        DWORD error;                     // GetLastError after a failure
    } cases[] = {
        {"C:\\windows\\system32", {0}, true, {"rapi.dll"}, 0},
        {"C:\\windows\\system32", {ERROR_MOD_NOT_FOUND}, false, {"rapi.dll"}, ERROR_MOD_NOT_FOUND},
        {"C:\\windows\\system32", {ERROR_INVALID_PARAMETER, 0}, true,
         {"rapi.dll", "C:\\windows\\system32\\rapi.dll"}, 0},
        {"C:\\windows\\system32", {ERROR_INVALID_PARAMETER, ERROR_MOD_NOT_FOUND}, false,
         {"rapi.dll", "C:\\windows\\system32\\rapi.dll"}, ERROR_MOD_NOT_FOUND},
        {nullptr, {ERROR_INVALID_PARAMETER}, false, {"rapi.dll"}, ERROR_MOD_NOT_FOUND},
        {long_folder.c_str(), {ERROR_INVALID_PARAMETER}, false, {"rapi.dll"}, ERROR_MOD_NOT_FOUND},
    };
    int index = 0;
    for (const auto& c : cases) {
        loader_standin::calls.clear();
        loader_standin::errors = c.errors;
        loader_standin::system_folder = c.folder;
        HMODULE module = load_system_library("rapi.dll", standin);
        DWORD error = GetLastError();
        EXPECT_EQ(c.loaded, module != nullptr) << "case " << index;
        if (!c.loaded) {
            EXPECT_EQ(c.error, error) << "case " << index;
        }
        std::vector<std::string> names;
        for (const auto& call : loader_standin::calls)
            names.push_back(call.name);
        EXPECT_EQ(c.names, names) << "case " << index;
        ASSERT_FALSE(loader_standin::calls.empty());
        EXPECT_EQ(static_cast<DWORD>(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS), loader_standin::calls[0].flags);
        // By full path: never the plain search of its bare name.
        for (size_t i = 1; i < loader_standin::calls.size(); ++i)
            EXPECT_EQ(static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH), loader_standin::calls[i].flags);
        ++index;
    }
}

TEST(SystemLibrary, TheRealLoaderFindsASystemLibrary)
{
    HMODULE module = load_system_library("version.dll");
    ASSERT_NE(nullptr, module);
    FreeLibrary(module);
    SetLastError(0);
    EXPECT_EQ(nullptr, load_system_library("nuv-no-such-library.dll"));
    EXPECT_NE(0u, GetLastError());
}

} // namespace
