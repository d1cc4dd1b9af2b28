// The emulated device (tests/win64/rapi_device) for an in-process test: its
// folder as a Windows path, and a sandbox of this process with its control
// file.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

// A Linux path as Wine names it.
inline std::wstring windows_path(const char* path)
{
    std::wstring out(L"Z:");
    for (const char* p = path; *p; ++p)
        out += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return out;
}

class device_sandbox {
public:
    explicit device_sandbox(const wchar_t* name = L"nuv-rapi-test-")
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        dir_ = std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(dir_.c_str(), nullptr);
        SetEnvironmentVariableW(L"NUV_RAPI_DEVICE", dir_.c_str());
    }
    ~device_sandbox()
    {
        DeleteFileW((dir_ + L"\\control.txt").c_str());
        RemoveDirectoryW(dir_.c_str());
        SetEnvironmentVariableW(L"NUV_RAPI_DEVICE", nullptr);
    }
    void control(const char* text)
    {
        FILE* f = _wfopen((dir_ + L"\\control.txt").c_str(), L"wb");
        ASSERT_TRUE(f);
        std::fputs(text, f);
        std::fclose(f);
    }

private:
    std::wstring dir_;
};
