#include "win32_launcher.h"

#include "command_line.h"
#include "config.h"
#include "launch.h"
#include "console_io.h"
#include "java_need.h"
#include "lazy_calls.h"
#include "launch_facts.h"
#include "launch_log.h"
#include "resources.h"
#include "splash.h"
#include "text_codes.h"
#include "vm_start.h"
#include "win32_handles.h"

namespace {

class win32_launch_system : public launch_system {
public:
    // With a sink, what was started and how it ended are told to it; with
    // a log, the VM writes its standard output and error there.
    win32_launch_system(HINSTANCE module, launcher_kind kind, fact_sink* sink, const launch_log* log)
        : module_(module), kind_(kind), sink_(sink), log_(log)
    {
    }

    launcher_kind kind() const override { return kind_; }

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


    std::wstring final_path(const std::wstring& path) override { return win32_final_path(path); }

    std::wstring product_name() override { return module_product_name(module_); }

    bool tell_need(const std::wstring& text, const std::wstring& title, const std::wstring& download_url) override
    {
        if (kind_ != launcher_kind::console)
            return win32_tell_need(text, title, download_url);
        write_text(GetStdHandle(STD_ERROR_HANDLE),
                   wide_to_utf8(title + L": " + need_console_text(text, download_url)) + "\r\n");
        return false;
    }

    void open_page(const std::wstring& url) override { win32_open_page(url); }

    int program_bits(const std::wstring& path) override { return win32_program_bits(path); }

    bool environment(const wchar_t* name, std::wstring* value) override { return win32_environment(name, value); }

    file_read read_file(const std::wstring& path, size_t limit, std::string* bytes) override
    {
        return win32_read_file(path, limit, bytes);
    }

    void show_splash() override { showSplash(module_); }

    bool run(const std::wstring& program, const std::wstring& command_line, int* exit_code) override
    {
        bool console = kind_ == launcher_kind::console;
        vm_std_handles handles;
        if (console) {
            handles = own_std_handles();
        } else if (log_) {
            handles.output = log_->handle();
            handles.error = log_->handle();
        }
        PROCESS_INFORMATION started = {};
        if (!start_vm_suspended(program, command_line, console, handles, &started)) {
            if (sink_)
                sink_->fact("start", wide_to_utf8(program) + " is not a program CreateProcessW can start");
            return false;
        }
        unique_handle process(started.hProcess);
        unique_handle thread(started.hThread);
        // Told before the VM runs: an application runs for long, or hangs,
        // and what it writes to the log comes after.
        if (sink_) {
            sink_->fact("start program", wide_to_utf8(program));
            sink_->fact("start command line", wide_to_utf8(command_line));
        }
        ResumeThread(thread.get());
        WaitForSingleObject(process.get(), INFINITE);
        DWORD code = static_cast<DWORD>(-1);
        if (!GetExitCodeProcess(process.get(), &code))
            code = static_cast<DWORD>(-1);
        *exit_code = static_cast<int>(code);
        return true;
    }

    // A script must never wait on a box: the console launcher tells its
    // standard error.
    void show_error(const char* text, const char* title) override
    {
        if (kind_ == launcher_kind::console)
            write_text(GetStdHandle(STD_ERROR_HANDLE), wide_to_utf8(ansi_to_wide(std::string(title) + ": " + text)) + "\r\n");
        else
            desktop().MessageBoxW(nullptr, ansi_to_wide(text).c_str(), ansi_to_wide(title).c_str(), MB_OK);
    }

private:
    HINSTANCE module_;
    launcher_kind kind_;
    fact_sink* sink_;
    const launch_log* log_;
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
    if (registry().RegOpenKeyExW(top, key.c_str(), 0, KEY_QUERY_VALUE | view, opened.out()) != ERROR_SUCCESS)
        return false;
    // Sized by a first query; a value that grows between the two reads is
    // read again.
    std::wstring data;
    for (;;) {
        DWORD size = 0;
        if (registry().RegQueryValueExW(opened.get(), value, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return false;
        // One unit more than is read, so that a value stored without its
        // terminating 0 still ends.
        data.assign(size / sizeof(wchar_t) + 1, L'\0');
        LONG result = registry().RegQueryValueExW(opened.get(), value, nullptr, nullptr, reinterpret_cast<BYTE*>(&data[0]),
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

int launcher_main(HINSTANCE module, launcher_kind kind)
{
    if (kind == launcher_kind::console)
        outlive_console_interrupts();
    const wchar_t* user_text = skip_program_name(GetCommandLineW());
    wide_text line = merged_line(module, user_text);
    std::wstring path;
    bool path_known = launcher_path(module, &path);
    const wchar_t* own_path = path_known ? path.c_str() : nullptr;
    launch_log log;
    if (!log.is_open()) {
        win32_launch_system system(module, kind, nullptr, nullptr);
        return launch_vm(line.items(), own_path, launcher_config(), system);
    }
    // The VM's output goes to the log from the GUI launcher only: the
    // console launcher's VM writes where the launcher's own output goes.
    win32_launch_system system(module, kind, &log, kind == launcher_kind::gui ? &log : nullptr);
    noting_system noting(system, log, module, launcher_config());
    tell_copy(log, module, path_known ? wide_to_utf8(path) : std::string("(own path unknown)"), kind,
              launcher_config(), user_text, line);
    int exit_code = launch_vm(line.items(), own_path, launcher_config(), noting);
    log.fact("exit code", std::to_string(exit_code));
    return exit_code;
}
