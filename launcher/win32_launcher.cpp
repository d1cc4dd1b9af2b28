#include "win32_launcher.h"

#include "command_line.h"
#include "config.h"
#include "launch.h"
#include "splash.h"
#include "win32_handles.h"

namespace {

class win32_launch_system : public launch_system {
public:
    explicit win32_launch_system(HINSTANCE module) : module_(module) {}

    bool is_file(const std::string& path) override { return win32_is_file(path); }

    bool read_registry(registry_root root, const std::string& key, const char* value,
                       std::string* text) override
    {
        return win32_read_registry(root, key, value, text);
    }

    void show_splash() override { showSplash(module_); }

    bool run(const std::string& program, const std::string& command_line, int* exit_code) override
    {
        std::string line = command_line;  // CreateProcessA may write to it
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started = {};
        if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                            nullptr, nullptr, &startup, &started))
            return false;
        unique_handle process(started.hProcess);
        unique_handle thread(started.hThread);
        WaitForSingleObject(process.get(), INFINITE);
        DWORD code = static_cast<DWORD>(-1);
        if (!GetExitCodeProcess(process.get(), &code))
            code = static_cast<DWORD>(-1);
        *exit_code = static_cast<int>(code);
        return true;
    }

    void show_error(const char* text, const char* title) override
    {
        MessageBoxA(nullptr, text, title, MB_OK);
    }

private:
    HINSTANCE module_;
};

}  // namespace

bool win32_is_file(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool win32_read_registry(registry_root root, const std::string& key, const char* value, std::string* text)
{
    HKEY top = root == registry_root::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CLASSES_ROOT;
    unique_hkey opened;
    if (RegOpenKeyExA(top, key.c_str(), 0, KEY_QUERY_VALUE, opened.out()) != ERROR_SUCCESS)
        return false;
    // One byte more than is read, so that a value stored without its
    // terminating 0 still ends.
    char data[261] = {};
    DWORD size = 260;
    if (RegQueryValueExA(opened.get(), value, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS)
        return false;
    data[size < 260 ? size : 260] = 0;
    *text = data;
    return true;
}

const char* find_launch_line(HMODULE module, const char** bytes, size_t* size)
{
    for (const char* name : {"CommandLine", "LaunchLine"}) {
        HRSRC found = FindResourceA(module, name, "Text");
        if (!found)
            continue;
        HGLOBAL loaded = LoadResource(module, found);
        const void* data = loaded ? LockResource(loaded) : nullptr;
        if (!data)
            return nullptr;
        *bytes = static_cast<const char*>(data);
        *size = SizeofResource(module, found);
        return name;
    }
    return nullptr;
}

wide_text merged_line(HMODULE module, const wchar_t* user_text)
{
    const char* bytes = nullptr;
    size_t size = 0;
    if (!find_launch_line(module, &bytes, &size))
        return merge_command_line(user_text, nullptr);
    wide_text launch_line = widen_launch_line(bytes, size);
    return merge_command_line(user_text, &launch_line);
}

bool launcher_path(HMODULE module, std::string* path)
{
    char buffer[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    *path = std::string(buffer, length);
    return true;
}

int launcher_main(HINSTANCE module)
{
    narrow_text line = narrow_line(merged_line(module, skip_program_name(GetCommandLineW())));
    std::string path;
    bool path_known = launcher_path(module, &path);
    win32_launch_system system(module);
    return launch_vm(line.data(), path_known ? path.c_str() : nullptr, launcher_config(), system);
}
