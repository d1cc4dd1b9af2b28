// Owners of the launcher's Win32 handles: each closes its handle once.
#pragma once

#include <windows.h>

#include "lazy_calls.h"

// A kernel object handle (process, thread, event).
class unique_handle {
public:
    explicit unique_handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~unique_handle()
    {
        if (handle_)
            CloseHandle(handle_);
    }
    unique_handle(const unique_handle&) = delete;
    unique_handle& operator=(const unique_handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// An open registry key.
class unique_hkey {
public:
    unique_hkey() = default;
    ~unique_hkey()
    {
        if (key_)
            registry().RegCloseKey(key_);
    }
    unique_hkey(const unique_hkey&) = delete;
    unique_hkey& operator=(const unique_hkey&) = delete;
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};
