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

    bool is_file(const std::string& path) override
    {
        DWORD attributes = GetFileAttributesA(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    bool read_registry(registry_root root, const std::string& key, const char* value,
                       std::string* text) override
    {
        HKEY top = root == registry_root::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CLASSES_ROOT;
        unique_hkey opened;
        if (RegOpenKeyExA(top, key.c_str(), 0, KEY_QUERY_VALUE, opened.out()) != ERROR_SUCCESS)
            return false;
        // One byte more than is read, so that a value stored without its
        // terminating 0 still ends.
        char data[261] = {};
        DWORD size = 260;
        if (RegQueryValueExA(opened.get(), value, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                             &size) != ERROR_SUCCESS)
            return false;
        data[size < 260 ? size : 260] = 0;
        *text = data;
        return true;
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

// The wide line: the user's text merged into the launch-line resource.
wide_text merged_line(HINSTANCE module, const wchar_t* user_text)
{
    HRSRC found = FindResourceA(module, "CommandLine", "Text");
    if (!found)
        found = FindResourceA(module, "LaunchLine", "Text");
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return merge_command_line(user_text, nullptr);
    wide_text launch_line =
        widen_launch_line(static_cast<const char*>(bytes), SizeofResource(module, found));
    return merge_command_line(user_text, &launch_line);
}

}  // namespace

int launcher_main(HINSTANCE module)
{
    narrow_text line = narrow_line(merged_line(module, skip_program_name(GetCommandLineW())));

    // A path cut short by the buffer would name the wrong folder.
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    bool path_known = length > 0 && length < MAX_PATH;

    win32_launch_system system(module);
    return launch_vm(line.data(), path_known ? path : nullptr, launcher_config(), system);
}
