// Thin owners of the Win32 objects the core is built from: one owner per
// kind (handle, critical section), plus a scoped guard for a section.
#pragma once
#include <windows.h>

// Owns a kernel handle closed by CloseHandle; null and INVALID_HANDLE_VALUE name none.
class thandle {
public:
    thandle() = default;
    explicit thandle(HANDLE h) : h_(h) {}
    ~thandle() { reset(); }
    thandle(const thandle&) = delete;
    thandle& operator=(const thandle&) = delete;
    thandle(thandle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    thandle& operator=(thandle&& o) noexcept
    {
        if (this != &o) {
            reset();
            h_ = o.h_;
            o.h_ = nullptr;
        }
        return *this;
    }
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE release() { HANDLE h = h_; h_ = nullptr; return h; }
    // Closing keeps the caller's last error: clean-up must not hide the failure.
    void reset(HANDLE h = nullptr)
    {
        if (valid()) {
            DWORD saved = GetLastError();
            CloseHandle(h_);
            SetLastError(saved);
        }
        h_ = h;
    }

private:
    HANDLE h_ = nullptr;
};

// Owns a CRITICAL_SECTION for the life of the object.
class tcritical_section {
public:
    tcritical_section() { InitializeCriticalSection(&cs_); }
    ~tcritical_section() { DeleteCriticalSection(&cs_); }
    tcritical_section(const tcritical_section&) = delete;
    tcritical_section& operator=(const tcritical_section&) = delete;
    void enter() { EnterCriticalSection(&cs_); }
    void leave() { LeaveCriticalSection(&cs_); }
    CRITICAL_SECTION* native() { return &cs_; }

private:
    CRITICAL_SECTION cs_;
};

// Holds a critical section for one scope.
class tsection_guard {
public:
    explicit tsection_guard(tcritical_section& cs) : cs_(cs) { cs_.enter(); }
    ~tsection_guard() { cs_.leave(); }
    tsection_guard(const tsection_guard&) = delete;
    tsection_guard& operator=(const tsection_guard&) = delete;

private:
    tcritical_section& cs_;
};

// An auto-reset event, created unsignalled, and a critical section: the
// pair every process-wide lock and every wait block is made of.
class tsignal_lock {
public:
    tsignal_lock() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    tsignal_lock(const tsignal_lock&) = delete;
    tsignal_lock& operator=(const tsignal_lock&) = delete;
    void enter() { lock_.enter(); }
    void leave() { lock_.leave(); }
    tcritical_section& section() { return lock_; }
    HANDLE event() const { return event_.get(); }
    bool valid() const { return event_.valid(); }

private:
    tcritical_section lock_;
    thandle event_;
};
