// The emulated device's answers about itself, and the programs and
// shortcuts it is asked for: a started program is a line of processes.log
// ("application|command line"), a shortcut a line of shortcuts.log
// ("shortcut|target") and a file holding the target text.
#include <windows.h>

#include <string>

#include "device.h"

namespace {

CRITICAL_SECTION log_lock;
struct lock_setup {
    lock_setup() { InitializeCriticalSection(&log_lock); }
} setup;

std::string utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    if (n)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n,
                            nullptr, nullptr);
    return bytes;
}

bool write_bytes(const std::wstring& path, DWORD disposition, const std::string& bytes)
{
    HANDLE f = CreateFileW(path.c_str(), disposition == OPEN_ALWAYS ? FILE_APPEND_DATA : GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(f);
    return ok && done == bytes.size();
}

void append_log(const wchar_t* name, const std::wstring& line)
{
    EnterCriticalSection(&log_lock);
    write_bytes(device::sandbox() + L"\\" + name, OPEN_ALWAYS, utf8(line + L"\n"));
    LeaveCriticalSection(&log_lock);
}

std::wstring text_or_empty(LPCWSTR text)
{
    return text ? std::wstring(text) : std::wstring();
}

// The host file of a device path (absolute, under the sandbox's files).
std::wstring host_file(const std::wstring& device_path)
{
    return device::files_root() + device_path;
}

struct special_folder {
    int id;
    const wchar_t* path;
};
const special_folder special_folders[] = {
    {0x00, L"\\Windows\\Desktop"},          {0x02, L"\\Windows\\Start Menu\\Programs"},
    {0x05, L"\\My Documents"},              {0x06, L"\\Windows\\Favorites"},
    {0x07, L"\\Windows\\StartUp"},          {0x08, L"\\Windows\\Recent"},
    {0x0B, L"\\Windows\\Start Menu"},       {0x14, L"\\Windows\\Fonts"},
};

} // namespace

namespace device {

void note_path(const char* entry, LPCWSTR path)
{
    std::wstring line;
    for (const char* c = entry; *c; ++c)
        line += static_cast<wchar_t>(*c);
    append_log(L"paths.log", line + L"|" + text_or_empty(path));
}

} // namespace device

extern "C" {

// A program runs when its file exists on the device; it is recorded and
// not run.
BOOL WINAPI CeCreateProcess(LPCWSTR application, LPCWSTR command_line, LPSECURITY_ATTRIBUTES,
                            LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPWSTR, LPSTARTUPINFOW,
                            LPPROCESS_INFORMATION process)
{
    if (!device::answer("CeCreateProcess"))
        return FALSE;
    std::wstring program = text_or_empty(application);
    if (program.empty() || program[0] != L'\\' ||
        GetFileAttributesW(host_file(program).c_str()) == INVALID_FILE_ATTRIBUTES) {
        device::set_error(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    append_log(L"processes.log", program + L"|" + text_or_empty(command_line));
    if (process)
        ZeroMemory(process, sizeof *process);
    return device::read_control().process_result;
}

// The shortcut file holds the target text; its folder must exist.
DWORD WINAPI CeSHCreateShortcut(LPWSTR shortcut, LPWSTR target)
{
    if (!device::answer("CeSHCreateShortcut"))
        return FALSE;
    std::wstring path = text_or_empty(shortcut);
    if (path.empty() || path[0] != L'\\') {
        device::set_error(ERROR_INVALID_NAME);
        return FALSE;
    }
    if (!write_bytes(host_file(path), CREATE_ALWAYS, utf8(text_or_empty(target)))) {
        DWORD code = GetLastError();
        device::set_error(code ? code : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    append_log(L"shortcuts.log", path + L"|" + text_or_empty(target));
    return TRUE;
}

// An ARM device whose 16-bit members have their top bit set, so a reader
// that widens them with their sign shows it.
void WINAPI CeGetSystemInfo(LPSYSTEM_INFO info)
{
    if (!device::answer("CeGetSystemInfo") || !info)
        return;
    ZeroMemory(info, sizeof *info);
    info->wProcessorArchitecture = 5;
    info->dwProcessorType = 2577;
    info->wProcessorLevel = 0x8004;
    info->wProcessorRevision = 0xA10F;
    info->dwPageSize = 4096;
    info->dwNumberOfProcessors = 1;
}

// Windows CE 5.2, build 1236; the record must say its own size.
BOOL WINAPI CeGetVersionEx(ce_os_version_info* info)
{
    if (!device::answer("CeGetVersionEx"))
        return FALSE;
    if (!info || info->dwOSVersionInfoSize != sizeof(ce_os_version_info)) {
        device::set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 2;
    info->dwBuildNumber = 1236;
    info->dwPlatformId = 3;
    lstrcpynW(info->szCSDVersion, L"", 128);
    return TRUE;
}

// The length of the path, 0 for an unknown folder or a buffer too small.
int WINAPI CeGetSpecialFolderPath(int folder, DWORD length, LPWSTR path)
{
    if (!device::answer("CeGetSpecialFolderPath"))
        return 0;
    for (const special_folder& f : special_folders) {
        if (f.id != folder)
            continue;
        DWORD n = static_cast<DWORD>(lstrlenW(f.path));
        if (!path || n >= length) {
            device::set_error(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        lstrcpynW(path, f.path, static_cast<int>(length));
        return static_cast<int>(n);
    }
    device::set_error(ERROR_INVALID_PARAMETER);
    return 0;
}

}
