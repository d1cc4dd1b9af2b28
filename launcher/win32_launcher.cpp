#include "win32_launcher.h"

#include "command_line.h"
#include "config.h"
#include "launch.h"
#include "launch_facts.h"
#include "resources.h"
#include "splash.h"
#include "text_codes.h"
#include "win32_handles.h"

namespace {

class win32_launch_system : public launch_system {
public:
    // With a sink, what was started and how it ended are told to it.
    win32_launch_system(HINSTANCE module, fact_sink* sink) : module_(module), sink_(sink) {}

    bool is_file(const std::wstring& path) override { return win32_is_file(path); }

    bool read_registry(registry_root root, const std::wstring& key, const wchar_t* value,
                       std::wstring* text) override
    {
        return win32_read_registry(root, key, value, text);
    }

    bool registry_subkeys(registry_root root, const std::wstring& key, std::vector<std::wstring>* names) override
    {
        return win32_registry_subkeys(root, key, names);
    }

    bool read_text_file(const std::wstring& path, std::string* text) override
    {
        return win32_read_text_file(path, text);
    }

    std::wstring final_path(const std::wstring& path) override { return win32_final_path(path); }

    std::wstring product_name() override { return module_product_name(module_); }

    bool tell_need(const std::wstring& text, const std::wstring& title, const std::wstring& download_url) override
    {
        return win32_tell_need(text, title, download_url);
    }

    void open_page(const std::wstring& url) override { win32_open_page(url); }

    int program_bits(const std::wstring& path) override { return win32_program_bits(path); }

    bool environment(const wchar_t* name, std::wstring* value) override { return win32_environment(name, value); }

    void show_splash() override { showSplash(module_); }

    bool run(const std::wstring& program, const std::wstring& command_line, int* exit_code) override
    {
        std::wstring line = command_line;  // CreateProcessW may write to it
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started = {};
        if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                            nullptr, nullptr, &startup, &started)) {
            if (sink_)
                sink_->fact("start", wide_to_utf8(program) + " is not a program CreateProcessW can start");
            return false;
        }
        unique_handle process(started.hProcess);
        unique_handle thread(started.hThread);
        // Told before the wait: an application runs for long, or hangs.
        if (sink_) {
            sink_->fact("start program", wide_to_utf8(program));
            sink_->fact("start command line", wide_to_utf8(command_line));
        }
        WaitForSingleObject(process.get(), INFINITE);
        DWORD code = static_cast<DWORD>(-1);
        if (!GetExitCodeProcess(process.get(), &code))
            code = static_cast<DWORD>(-1);
        *exit_code = static_cast<int>(code);
        return true;
    }

    void show_error(const char* text, const char* title) override
    {
        MessageBoxW(nullptr, ansi_to_wide(text).c_str(), ansi_to_wide(title).c_str(), MB_OK);
    }

private:
    HINSTANCE module_;
    fact_sink* sink_;
};

// The file named by NUV_LAUNCHER_LOG, one fact a line in UTF-8. A file that
// cannot be written changes nothing else. Only a file on disk is written: a
// COM port or a pipe nobody reads would block the start.
class log_file : public fact_sink {
public:
    log_file()
    {
        std::wstring name;
        if (!win32_environment(L"NUV_LAUNCHER_LOG", &name) || name.empty())
            return;
        file_ = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (is_open() && GetFileType(file_) != FILE_TYPE_DISK) {
            CloseHandle(file_);
            file_ = INVALID_HANDLE_VALUE;
        }
    }
    ~log_file()
    {
        if (is_open())
            CloseHandle(file_);
    }
    log_file(const log_file&) = delete;
    log_file& operator=(const log_file&) = delete;

    bool is_open() const { return file_ != INVALID_HANDLE_VALUE; }

    void fact(const std::string& topic, const std::string& text) override
    {
        std::string line = topic + ": " + text + "\r\n";
        DWORD written = 0;
        WriteFile(file_, line.data(), DWORD(line.size()), &written, nullptr);
    }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

}  // namespace

bool win32_is_file(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool win32_read_registry(registry_root root, const std::wstring& key, const wchar_t* value, std::wstring* text)
{
    HKEY top = win32_root_key(root);
    REGSAM view = root == registry_root::local_machine_64 ? KEY_WOW64_64KEY : 0;
    unique_hkey opened;
    if (RegOpenKeyExW(top, key.c_str(), 0, KEY_QUERY_VALUE | view, opened.out()) != ERROR_SUCCESS)
        return false;
    // Sized by a first query; a value that grows between the two reads is
    // read again.
    std::wstring data;
    for (;;) {
        DWORD size = 0;
        if (RegQueryValueExW(opened.get(), value, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return false;
        // One unit more than is read, so that a value stored without its
        // terminating 0 still ends.
        data.assign(size / sizeof(wchar_t) + 1, L'\0');
        LONG result = RegQueryValueExW(opened.get(), value, nullptr, nullptr, reinterpret_cast<BYTE*>(&data[0]),
                                       &size);
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            return false;
        data.resize(size / sizeof(wchar_t));
        break;
    }
    *text = data.substr(0, data.find(L'\0'));
    return true;
}

int win32_program_bits(const std::wstring& path)
{
    DWORD kind = 0;
    if (!GetBinaryTypeW(path.c_str(), &kind))
        return 0;
    return kind == SCS_64BIT_BINARY ? 64 : kind == SCS_32BIT_BINARY ? 32 : 0;
}

bool win32_environment(const wchar_t* name, std::wstring* value)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetEnvironmentVariableW(name, &buffer[0], DWORD(buffer.size()));
        if (length == 0)
            return false;
        if (length < buffer.size()) {
            value->assign(buffer.data(), length);
            return true;
        }
        buffer.assign(length, L'\0');  // the size needed, with its 0
    }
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

bool launcher_path(HMODULE module, std::wstring* path)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD length = GetModuleFileNameW(module, &buffer[0], DWORD(buffer.size()));
        if (length == 0)
            return false;
        // A cut name fills the buffer (and says so, where the system tells).
        if (length < buffer.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            path->assign(buffer.data(), length);
            return true;
        }
        if (buffer.size() >= 32768)
            return false;
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

int launcher_main(HINSTANCE module)
{
    const wchar_t* user_text = skip_program_name(GetCommandLineW());
    wide_text line = merged_line(module, user_text);
    std::wstring path;
    bool path_known = launcher_path(module, &path);
    const wchar_t* own_path = path_known ? path.c_str() : nullptr;
    log_file log;
    if (!log.is_open()) {
        win32_launch_system system(module, nullptr);
        return launch_vm(line.items(), own_path, launcher_config(), system);
    }
    win32_launch_system system(module, &log);
    noting_system noting(system, log, module, launcher_config());
    tell_copy(log, module, path_known ? wide_to_utf8(path) : std::string("(own path unknown)"), launcher_config(),
              user_text, line);
    int exit_code = launch_vm(line.items(), own_path, launcher_config(), noting);
    log.fact("exit code", std::to_string(exit_code));
    return exit_code;
}
