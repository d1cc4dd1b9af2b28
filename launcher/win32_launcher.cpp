/*
 * Carries out one launch and returns its exit code. The user's arguments are merged into the
 * launch line held in the module's resources, narrowed, and passed to launch_vm with the
 * launcher's own path and configuration. launch_vm reaches files, registry, environment and
 * processes through win32_launch_system, which mostly forwards to the win32_ functions below. When
 * NUV_LAUNCHER_LOG names a file that can be opened, the same launch runs through a noting_system
 * and its facts go to that file; otherwise nothing is recorded.
 */
#include "win32_launcher.h"

#include "command_line.h"
#include "config.h"
#include "launch.h"
#include "launch_facts.h"
#include "splash.h"
#include "win32_handles.h"

namespace {

// The sink may be null and is not owned, so it has to outlive this object.
class win32_launch_system : public launch_system {
public:
    // With a sink, what was started and how it ended are told to it.
    win32_launch_system(HINSTANCE module, fact_sink* sink) : module_(module), sink_(sink) {}

    bool is_file(const std::string& path) override { return win32_is_file(path); }

    bool read_registry(registry_root root, const std::string& key, const char* value,
                       std::string* text) override
    {
        return win32_read_registry(root, key, value, text);
    }

    int program_bits(const std::string& path) override { return win32_program_bits(path); }

    bool environment(const char* name, std::string* value) override { return win32_environment(name, value); }

    void show_splash() override { showSplash(module_); }

    // Blocks until the started program ends. False means that it never started, and *exit_code is
    // then left unset.
    bool run(const std::string& program, const std::string& command_line, int* exit_code) override
    {
        std::string line = command_line;  // CreateProcessA may write to it
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started = {};
        if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                            nullptr, nullptr, &startup, &started)) {
            if (sink_)
                sink_->fact("start", program + " is not a program CreateProcessA can start");
            return false;
        }
        // CreateProcessA hands over two handles, and both must be closed; these owners do so on
        // return, after the wait.
        unique_handle process(started.hProcess);
        unique_handle thread(started.hThread);
        // Told before the wait: an application runs for long, or hangs.
        if (sink_) {
            sink_->fact("start program", program);
            sink_->fact("start command line", command_line);
        }
        WaitForSingleObject(process.get(), INFINITE);
        // -1 stands for an exit code that could not be read, which a caller cannot tell from a
        // program that itself ended with -1.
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
    fact_sink* sink_;
};

// The file named by NUV_LAUNCHER_LOG, one fact a line in the launcher's own
// 8-bit text. A file that cannot be written changes nothing else.
class log_file : public fact_sink {
public:
    log_file()
    {
        char name[MAX_PATH];
        DWORD length = GetEnvironmentVariableA("NUV_LAUNCHER_LOG", name, MAX_PATH);
        // For a name that does not fit, the call returns the size needed, so length >= MAX_PATH
        // means that the buffer holds no usable name. The log then stays closed, as when the
        // variable is unset.
        if (length == 0 || length >= MAX_PATH)
            return;
        // An earlier log is emptied, and others may read the file while the application runs.
        // Failure returns INVALID_HANDLE_VALUE, the member's initial value, so is_open covers both
        // cases.
        file_ = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
    }
    ~log_file()
    {
        if (is_open())
            CloseHandle(file_);
    }
    log_file(const log_file&) = delete;
    log_file& operator=(const log_file&) = delete;

    bool is_open() const { return file_ != INVALID_HANDLE_VALUE; }

    // Each fact goes out with its own WriteFile and no buffer in between, so the lines told before
    // a long wait can already be read during it. Call it only when is_open() holds.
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

bool win32_is_file(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it is tested by
    // itself; a missing path and a directory both give false.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool win32_read_registry(registry_root root, const std::string& key, const char* value, std::string* text)
{
    HKEY top = root == registry_root::classes_root ? HKEY_CLASSES_ROOT : HKEY_LOCAL_MACHINE;
    // Only local_machine_64 asks for the 64-bit view by name; the other roots get the view that
    // Windows gives this process.
    REGSAM view = root == registry_root::local_machine_64 ? KEY_WOW64_64KEY : 0;
    unique_hkey opened;
    if (RegOpenKeyExA(top, key.c_str(), 0, KEY_QUERY_VALUE | view, opened.out()) != ERROR_SUCCESS)
        return false;
    // One byte more than is read, so that a value stored without its
    // terminating 0 still ends.
    char data[261] = {};
    // A value of more than 260 bytes makes the query fail, so it is reported as missing and never
    // cut short; *text changes only on success.
    DWORD size = 260;
    if (RegQueryValueExA(opened.get(), value, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS)
        return false;
    data[size < 260 ? size : 260] = 0;
    *text = data;
    return true;
}

int win32_program_bits(const std::string& path)
{
    DWORD kind = 0;
    if (!GetBinaryTypeA(path.c_str(), &kind))
        return 0;
    // Other kinds of program, such as 16-bit ones, give 0 just like a file that is not a program.
    return kind == SCS_64BIT_BINARY ? 64 : kind == SCS_32BIT_BINARY ? 32 : 0;
}

// Tries a fixed buffer first and allocates only for a long value. A variable set to empty text
// counts as not set, since its length is 0 too.
bool win32_environment(const char* name, std::string* value)
{
    char buffer[MAX_PATH];
    DWORD length = GetEnvironmentVariableA(name, buffer, MAX_PATH);
    if (length == 0)
        return false;
    if (length < MAX_PATH) {
        value->assign(buffer, length);
        return true;
    }
    // When the buffer is too small, the returned length includes the terminating 0: a value of 300
    // characters gives 301 here, and the second call then returns 300.
    std::string longer(length, '\0');
    length = GetEnvironmentVariableA(name, &longer[0], length);
    // A length that reaches the buffer's size means that the value grew between the two calls.
    if (length == 0 || length >= longer.size())
        return false;
    value->assign(longer.data(), length);
    return true;
}

// The pointer leads into the module's own resource data: it is not to be freed, is valid only
// while the module stays loaded, and need not end in a 0, hence the size.
const char* find_launch_line(HMODULE module, const char** bytes, size_t* size)
{
    for (const char* name : {"CommandLine", "LaunchLine"}) {
        HRSRC found = FindResourceA(module, name, "Text");
        if (!found)
            continue;
        HGLOBAL loaded = LoadResource(module, found);
        const void* data = loaded ? LockResource(loaded) : nullptr;
        // A resource that is found but cannot be loaded ends the search; LaunchLine is not tried
        // in place of a broken CommandLine.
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
    // A path that fills the buffer may have been cut, so it counts as unknown.
    if (length == 0 || length >= MAX_PATH)
        return false;
    *path = std::string(buffer, length);
    return true;
}

int launcher_main(HINSTANCE module)
{
    const wchar_t* user_text = skip_program_name(GetCommandLineW());
    narrow_text line = narrow_line(merged_line(module, user_text));
    std::string path;
    bool path_known = launcher_path(module, &path);
    // Points into path, which therefore has to stay unchanged until launch_vm returns; null tells
    // launch_vm that the path is unknown.
    const char* own_path = path_known ? path.c_str() : nullptr;
    // Declared before the systems that refer to it, so it is destroyed after them.
    log_file log;
    if (!log.is_open()) {
        win32_launch_system system(module, nullptr);
        return launch_vm(line.data(), own_path, launcher_config(), system);
    }
    win32_launch_system system(module, &log);
    noting_system noting(system, log, module, launcher_config());
    // Told before launch_vm, which may wait as long as the application runs.
    tell_copy(log, module, path_known ? path : std::string("(own path unknown)"), launcher_config(), user_text,
              line);
    int exit_code = launch_vm(line.data(), own_path, launcher_config(), noting);
    log.fact("exit code", std::to_string(exit_code));
    return exit_code;
}
