// process_child CODE DELAY [RECORD [ANYTHING...]]
// Writes to RECORD (UTF-8) its module path, its whole command line and its
// current directory, one per line; waits DELAY ms ("never": up to ten minutes, so a stray child
// goes away in the end); then appends "ended" and exits with CODE.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

void append_utf8(const wchar_t* path, const std::wstring& text)
{
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n, nullptr,
                        nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 100;
    int code = static_cast<int>(std::wcstol(argv[1], nullptr, 10));
    DWORD delay = std::wcscmp(argv[2], L"never") == 0
                      ? 600000
                      : static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    const wchar_t* record = argc > 3 ? argv[3] : nullptr;
    if (record) {
        wchar_t module[2048];
        DWORD n = GetModuleFileNameW(nullptr, module, 2048);
        wchar_t directory[2048];
        DWORD d = GetCurrentDirectoryW(2048, directory);
        append_utf8(record, std::wstring(module, n) + L"\n" + GetCommandLineW() + L"\n" +
                                std::wstring(directory, d) + L"\n");
    }
    if (delay)
        Sleep(delay);
    if (record)
        append_utf8(record, L"ended\n");
    return code;
}
