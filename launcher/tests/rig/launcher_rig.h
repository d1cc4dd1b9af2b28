// What the launcher's tests need to meet it as a user would: folders of their
// own, copies of the built programs, the launcher started with an exact
// command line, what the stand-in VM recorded, the launcher's message box.
// Paths are UTF-8.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A new folder (under parent, default the temp folder) whose name begins with
// stem; removed with everything in it.
class temp_folder {
public:
    explicit temp_folder(const std::string& stem = "nuvl", const std::string& parent = "");
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    const std::string& path() const { return path_; }  // without a trailing backslash
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// The path of a program built beside the test program.
std::string built_file(const std::string& name);

// Copies a built program (a name beside the test program, or a full path) to
// path, making the folders on the way.
bool install(const std::string& built_name, const std::string& path);
bool write_file(const std::string& path, const std::string& contents);
// The bytes of a file (its path in UTF-8); empty when it cannot be read.
std::string file_bytes(const std::string& path);

// A tool run with its standard output and error in a file.
struct tool_run {
    bool started = false;
    bool ended = false;  // within the time; else ended by the rig with 99
    DWORD exit_code = 99;
};
// Starts program with command_line (its own name first) and both its output
// streams in out_file (its path in UTF-8, made anew), and waits for it for
// 30 s. Give each run a file of its own: Wine's desktop process, started by a
// tool's first window call, inherits the handle and keeps the file open.
tool_run run_to_file(const std::wstring& program, const std::wstring& command_line, const std::string& out_file,
                     DWORD creation_flags = 0);
bool make_folders(const std::string& path);

// The exit code the stand-in VMs started from now on end with.
void set_vm_exit_code(DWORD code);

// A child started with an exact command line; ended if still running when
// the object goes.
class child_process {
public:
    child_process() = default;
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;
    bool start(const std::string& program, const std::wstring& command_line, DWORD flags = 0);
    // False when the child has not ended within ms (it is then ended).
    bool wait(DWORD ms, DWORD* exit_code);
    DWORD id() const { return info_.dwProcessId; }

private:
    PROCESS_INFORMATION info_ = {};
};

// What a stand-in VM recorded when it ran.
struct vm_record {
    bool found = false;
    std::string program;       // its own path
    long long started = 0;     // QueryPerformanceCounter ticks at its start
    std::string current_directory;
    bool console_window = false;  // a console program whose console window shows
    std::wstring wide_command_line;  // GetCommandLineW
    std::string command_line;        // GetCommandLineA
};
vm_record read_vm_record(const std::string& vm_path);
vm_record read_vm_record(const std::wstring& vm_path);

// The launcher's message box: a visible top-level dialog of the process.
HWND find_message_box(DWORD process_id, DWORD timeout_ms);
std::string window_text(HWND window);
std::string message_box_text(HWND box);
void press_ok(HWND box);

// Starts program with the exact command line and waits for it (at most
// 30 s); the exit code, or a failure of the calling test.
DWORD run_to_end(const std::string& program, const std::wstring& command_line);

// ASCII text as a wide string.
std::wstring wide(const std::string& text);

// UTF-8 and UTF-16, both ways.
std::wstring from_utf8(const std::string& text);
std::string to_utf8(const std::wstring& text);

// A string value set in the registry (the view of this 32-bit program, the
// one the launcher reads) for the setting's life; the value and the keys made
// for it go afterwards. name null is the key's default value.
class registry_setting {
public:
    registry_setting(HKEY root, const std::string& key, const char* name, const std::string& data);
    ~registry_setting();
    registry_setting(const registry_setting&) = delete;
    registry_setting& operator=(const registry_setting&) = delete;
    bool ok() const { return ok_; }

private:
    HKEY root_;
    std::string key_;
    std::string name_;
    bool default_value_;
    std::vector<std::string> created_;  // keys made, outermost first
    bool ok_ = false;
};

// A string value of HKEY_LOCAL_MACHINE in the 64-bit registry view, written
// as a 64-bit installer writes it: by the 64-bit reg.exe. ok() only when the
// key is then in the 64-bit view and not in the 32-bit one. The outermost key
// made for it goes afterwards, with what lies below it.
class registry_64_setting {
public:
    registry_64_setting(const std::string& key, const char* name, const std::string& data);
    ~registry_64_setting();
    registry_64_setting(const registry_64_setting&) = delete;
    registry_64_setting& operator=(const registry_64_setting&) = delete;
    bool ok() const { return ok_; }

private:
    std::string created_;  // the outermost key made, or empty
    bool ok_ = false;
};

// Adds (or replaces) a resource of a program file.
bool add_resource(const std::string& exe, const char* type, const char* name,
                  const std::string& bytes);
