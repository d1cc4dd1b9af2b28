/*
 * Sets up and tears down the surroundings of a launcher test: folders, copied programs, registry
 * values, resources and child processes. Paths and command lines are turned into UTF-16 by
 * from_utf8 or wide before the wide Windows calls. Folder, registry and process objects undo in
 * their destructors what they made, so they must outlive the code that relies on them. run_to_end
 * and reg64 both go through child_process, where start must succeed before wait. set_vm_exit_code
 * changes the environment of the whole test process, so it affects only children started
 * afterwards.
 */
#include "launcher_rig.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Works depth first, because RemoveDirectoryW removes only an empty folder. Failures are ignored,
// so a file still in use stays behind along with the folders above it.
void remove_tree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // Following these two entries would recurse into the folder itself or climb to its
            // parent. The continue still runs FindNextFileW, as that call is the loop's condition.
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                remove_tree(path);
            } else {
                // DeleteFileW refuses a read-only file, so the attributes are reset first.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        // The search keeps the folder open, so it has to be closed before the folder can go.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

std::string own_folder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string self(path, length);
    return self.substr(0, self.find_last_of('\\'));
}

}  // namespace

temp_folder::temp_folder(const std::string& stem, const std::string& parent)
{
    std::string base = parent;
    if (base.empty()) {
        char temp[MAX_PATH];
        DWORD length = GetTempPathA(MAX_PATH, temp);
        base.assign(temp, length);
    }
    // Both GetTempPathA and a caller may give a trailing backslash; one is dropped because the
    // join below adds its own.
    if (!base.empty() && base.back() == '\\')
        base.pop_back();
    // Shared by all temp_folder objects of the process. With the process id it keeps names apart:
    // stem nuvl, process 1234 and a first call give nuvl-1234-1. If that name is left over from an
    // earlier process with the same id, the loop goes on to nuvl-1234-2.
    static unsigned counter = 0;
    for (;;) {
        char name[64];
        std::snprintf(name, sizeof name, "-%lu-%u", GetCurrentProcessId(), ++counter);
        path_ = base + "\\" + stem + name;
        if (CreateDirectoryW(from_utf8(path_).c_str(), nullptr))
            break;
        // Any other error, such as a missing parent, would repeat for each number, so the loop
        // stops here after trying to make the path level by level.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            make_folders(path_);
            break;
        }
    }
}

temp_folder::~temp_folder() { remove_tree(from_utf8(path_)); }

std::string built_file(const std::string& name) { return own_folder() + "\\" + name; }

bool make_folders(const std::string& path)
{
    // The search starts at index 3 to step over the root of a drive path. For C:\a\b it finds the
    // backslash at 4 and makes C:\a, then finds none, so substr takes the whole path and makes
    // C:\a\b. A level that already exists counts as success.
    for (size_t at = path.find('\\', 3); ; at = path.find('\\', at + 1)) {
        std::string part = path.substr(0, at);
        if (!CreateDirectoryW(from_utf8(part).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        if (at == std::string::npos)
            return true;
    }
}

bool install(const std::string& built_name, const std::string& path)
{
    make_folders(path.substr(0, path.find_last_of('\\')));
    // A colon marks a full path with a drive letter; a name without one is looked up beside the
    // test program. An existing file at the destination is overwritten.
    std::string source = built_name.find(':') != std::string::npos ? built_name : built_file(built_name);
    return CopyFileW(from_utf8(source).c_str(), from_utf8(path).c_str(), FALSE) != 0;
}

// Binary mode keeps line endings and zero bytes as they are. An empty file and an unreadable one
// give the same result.
std::string file_bytes(const std::string& path)
{
    std::string bytes;
    FILE* file = _wfopen(from_utf8(path).c_str(), L"rb");
    if (!file)
        return bytes;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
}

tool_run run_to_file(const std::wstring& program, const std::wstring& command_line, const std::string& out_file,
                     DWORD creation_flags)
{
    tool_run run;
    // The handle must be inheritable, and CreateProcessW must be told to inherit, or the child
    // could not write to the file.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(from_utf8(out_file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return run;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets a modifiable, zero-terminated
    // copy.
    std::vector<wchar_t> line(command_line.begin(), command_line.end());
    line.push_back(0);
    run.started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, creation_flags, nullptr,
                                 nullptr, &si, &pi) != 0;
    // The child has its own inherited handle by now; this one is closed whether or not the start
    // succeeded.
    CloseHandle(out);
    if (!run.started)
        return run;
    run.ended = WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0;
    if (!run.ended)
        TerminateProcess(pi.hProcess, 99);
    GetExitCodeProcess(pi.hProcess, &run.exit_code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return run;
}

bool write_file(const std::string& path, const std::string& contents)
{
    make_folders(path.substr(0, path.find_last_of('\\')));
    HANDLE file = CreateFileW(from_utf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A short write counts as failure too.
    bool ok = WriteFile(file, contents.data(), DWORD(contents.size()), &written, nullptr) &&
              written == contents.size();
    CloseHandle(file);
    return ok;
}

void set_vm_exit_code(DWORD code)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lu", code);
    // Children inherit this variable because the start functions here pass no environment block of
    // their own.
    SetEnvironmentVariableA("NUV_STANDIN_EXIT", text);
}

child_process::~child_process()
{
    if (info_.hProcess) {
        // A zero timeout only asks whether the child is still running. Without a successful start
        // the handle is null and there is nothing to do.
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(info_.hProcess, 99);
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }
}

// One object is meant for one child: a second start would overwrite the handles of the first, and
// the destructor closes only one pair.
bool child_process::start(const std::string& program, const std::wstring& command_line,
                          DWORD flags)
{
    std::wstring wide_program = from_utf8(program);
    std::vector<wchar_t> line(command_line.begin(), command_line.end());
    line.push_back(0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    return CreateProcessW(wide_program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                          nullptr, &startup, &info_) != 0;
}

bool child_process::wait(DWORD ms, DWORD* exit_code)
{
    if (WaitForSingleObject(info_.hProcess, ms) != WAIT_OBJECT_0) {
        TerminateProcess(info_.hProcess, 99);
        // TerminateProcess returns before the process is gone, so this gives it up to 5 s to end
        // and release its files. On this path exit_code is left untouched.
        WaitForSingleObject(info_.hProcess, 5000);
        return false;
    }
    return GetExitCodeProcess(info_.hProcess, exit_code) != 0;
}

vm_record read_vm_record(const std::string& vm_path) { return read_vm_record(from_utf8(vm_path)); }

// Reads the file named vm_path plus .log: five lines, then the narrow command line as the
// remainder. Without that file the record keeps its defaults, with found false.
vm_record read_vm_record(const std::wstring& vm_path)
{
    vm_record record;
    FILE* file = _wfopen((vm_path + L".log").c_str(), L"rb");
    if (!file)
        return record;
    std::string bytes;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    std::fclose(file);
    std::istringstream in(bytes);
    std::string started, console, units;
    std::getline(in, record.program);
    std::getline(in, started);
    std::getline(in, record.current_directory);
    std::getline(in, console);
    std::getline(in, units);
    record.console_window = console == "console window";
    // Each UTF-16 unit is written as four hex digits, so 00410042 becomes AB. This carries
    // characters the narrow command line could not hold.
    for (size_t i = 0; i + 4 <= units.size(); i += 4)
        record.wide_command_line += wchar_t(std::stoul(units.substr(i, 4), nullptr, 16));
    std::ostringstream rest;
    // Taking the remainder instead of one more line keeps line breaks inside the command line.
    rest << in.rdbuf();
    record.command_line = rest.str();
    record.started = std::atoll(started.c_str());
    record.found = true;
    return record;
}

std::wstring from_utf8(const std::string& text)
{
    // The first call only measures and the second fills. The explicit length means no terminator
    // is counted, and empty text gives an empty string.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n);
    return out;
}

std::string to_utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}



#include <gtest/gtest.h>

DWORD run_to_end(const std::string& program, const std::wstring& command_line)
{
    child_process child;
    if (!child.start(program, command_line)) {
        ADD_FAILURE() << "cannot start " << program << ", error " << GetLastError();
        return 0xDEADu;
    }
    // Stays in place when wait times out, so the caller gets a recognisable value besides the
    // recorded failure.
    DWORD code = 0xDEADu;
    if (!child.wait(30000, &code))
        ADD_FAILURE() << program << " did not end within 30 s";
    return code;
}

// Widens byte by byte, which is right only for ASCII; other text needs from_utf8.
std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

registry_setting::registry_setting(HKEY root, const std::string& key, const char* name,
                                   const std::string& data)
    : root_(root), key_(key), name_(name ? name : ""), default_value_(!name)
{
    HKEY opened = nullptr;
    // Opens or creates one level at a time, since a single call for the full key would not tell
    // which parents are new. For Software\A\B the steps are Software, Software\A and Software\A\B,
    // and only those newly created are remembered for removal.
    for (size_t at = key.find('\\');; at = key.find('\\', at + 1)) {
        std::string part = key.substr(0, at);
        DWORD disposition = 0;
        if (opened)
            RegCloseKey(opened);
        if (RegCreateKeyExA(root, part.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened,
                            &disposition) != ERROR_SUCCESS)
            return;
        if (disposition == REG_CREATED_NEW_KEY)
            created_.push_back(part);
        if (at == std::string::npos)
            break;
    }
    ok_ = RegSetValueExA(opened, default_value_ ? nullptr : name_.c_str(), 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(data.c_str()),
                         static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(opened);
}

registry_setting::~registry_setting()
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root_, key_.c_str(), 0, KEY_SET_VALUE, &opened) == ERROR_SUCCESS) {
        RegDeleteValueA(opened, default_value_ ? nullptr : name_.c_str());
        RegCloseKey(opened);
    }
    // Innermost first, because RegDeleteKeyA refuses a key that still has subkeys.
    for (auto key = created_.rbegin(); key != created_.rend(); ++key)
        RegDeleteKeyA(root_, key->c_str());
}

namespace {

// view selects the 32-bit or 64-bit registry whatever the bitness of this program. A key that
// cannot be opened counts as absent.
bool key_in_view(const std::string& key, REGSAM view)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

// The 64-bit reg.exe with arguments; true when it ends with 0. A 32-bit
// program reaches the 64-bit system folder as "sysnative".
bool reg64(const std::string& arguments)
{
    const char program[] = "C:\\windows\\sysnative\\reg.exe";
    child_process child;
    if (!child.start(program, wide(std::string("reg.exe ") + arguments), CREATE_NO_WINDOW))
        return false;
    DWORD code = 1;
    return child.wait(30000, &code) && code == 0;
}

}  // namespace

registry_64_setting::registry_64_setting(const std::string& key, const char* name, const std::string& data)
{
    // Must run before the add, which creates all missing levels at once. The first missing prefix
    // is the outermost new key, so deleting it later takes the rest along; if none is missing,
    // created_ stays empty and the destructor deletes nothing.
    for (size_t at = key.find('\\');; at = key.find('\\', at + 1)) {
        std::string part = key.substr(0, at);
        if (!key_in_view(part, KEY_WOW64_64KEY)) {
            created_ = part;
            break;
        }
        if (at == std::string::npos)
            break;
    }
    std::string value = name ? std::string("/v \"") + name + "\"" : std::string("/ve");
    if (!reg64("add \"HKLM\\" + key + "\" " + value + " /t REG_SZ /d \"" + data + "\" /f"))
        return;
    ok_ = key_in_view(key, KEY_WOW64_64KEY) && !key_in_view(key, KEY_WOW64_32KEY);
}

registry_64_setting::~registry_64_setting()
{
    if (!created_.empty())
        reg64("delete \"HKLM\\" + created_ + "\" /f");
}

bool add_resource(const std::string& exe, const char* type, const char* name,
                  const std::string& bytes)
{
    // FALSE keeps the program's existing resources.
    HANDLE update = BeginUpdateResourceW(from_utf8(exe).c_str(), FALSE);
    if (!update)
        return false;
    std::string data = bytes;
    data.push_back(0);  // no data at all would delete the resource; the size leaves this out
    bool ok = UpdateResourceA(update, type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                              &data[0], DWORD(bytes.size())) != 0;
    // The second argument discards the pending change when the update failed; otherwise the file
    // is written here, so this result counts as well.
    return EndUpdateResourceA(update, !ok) && ok;
}
