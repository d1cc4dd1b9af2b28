#include "launch_log.h"

#include "win32_launcher.h"

launch_log::launch_log()
{
    std::wstring name;
    if (!win32_environment(L"NUV_LAUNCHER_LOG", &name) || name.empty())
        return;
    // Opened as it is and emptied only once it is known to be a file on
    // disk. The VM writes through a duplicate of this handle, at the same
    // position: neither overwrites the other.
    file_ = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (is_open() && (GetFileType(file_) != FILE_TYPE_DISK || !SetEndOfFile(file_))) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
}

launch_log::~launch_log()
{
    if (is_open())
        CloseHandle(file_);
}

void launch_log::fact(const std::string& topic, const std::string& text)
{
    std::string line = topic + ": " + text + "\r\n";
    DWORD written = 0;
    WriteFile(file_, line.data(), DWORD(line.size()), &written, nullptr);
}
