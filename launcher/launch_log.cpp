#include "launch_log.h"

#include "win32_launcher.h"

launch_log::launch_log()
{
    std::wstring name;
    if (!win32_environment(L"NUV_LAUNCHER_LOG", &name) || name.empty())
        return;
    // Appending only, so that the VM's output and the launcher's last facts
    // follow each other whoever writes first.
    file_ = CreateFileW(name.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (is_open() && GetFileType(file_) != FILE_TYPE_DISK) {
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
