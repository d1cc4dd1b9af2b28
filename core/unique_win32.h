// One owner for every kind of Win32 resource the DLL holds but kernel
// handles (thandle, core/twin32.h): a value and the call that frees it. Freeing keeps the caller's last error, so clean-up never
// hides the failure being reported.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <utility>

template <typename T, typename Traits>
class unique_win32 {
public:
    unique_win32() = default;
    explicit unique_win32(T value) : value_(value) {}
    ~unique_win32() { reset(); }
    unique_win32(const unique_win32&) = delete;
    unique_win32& operator=(const unique_win32&) = delete;
    unique_win32(unique_win32&& other) noexcept : value_(other.release()) {}
    unique_win32& operator=(unique_win32&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    T get() const { return value_; }
    bool valid() const { return Traits::valid(value_); }
    explicit operator bool() const { return valid(); }
    T release() { return std::exchange(value_, Traits::none()); }
    void reset(T value = Traits::none())
    {
        if (Traits::valid(value_)) {
            DWORD saved = GetLastError();
            Traits::free(value_);
            SetLastError(saved);
        }
        value_ = value;
    }
    // For calls that return the value through a pointer; frees the old one first.
    T* out()
    {
        reset();
        return &value_;
    }

private:
    T value_ = Traits::none();
};

namespace win32_traits {

template <typename T, T None, void (*Free)(T)>
struct simple {
    static T none() { return None; }
    static bool valid(T value) { return value != None; }
    static void free(T value) { Free(value); }
};

inline void close_key(HKEY key) { RegCloseKey(key); }
inline void close_find(HANDLE find) { FindClose(find); }
inline void free_module(HMODULE module) { FreeLibrary(module); }
inline void local_free(HLOCAL memory) { LocalFree(memory); }
inline void free_sid(PSID sid) { FreeSid(sid); }
inline void delete_dc(HDC dc) { DeleteDC(dc); }

// Handles where both null and INVALID_HANDLE_VALUE name none (files,
// devices, find handles).
template <void (*Free)(HANDLE)>
struct invalid_or_null {
    static HANDLE none() { return INVALID_HANDLE_VALUE; }
    static bool valid(HANDLE value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
    static void free(HANDLE value) { Free(value); }
};

template <typename I>
struct com_pointer {
    static I* none() { return nullptr; }
    static bool valid(I* value) { return value != nullptr; }
    static void free(I* value) { value->Release(); }
};

} // namespace win32_traits

using unique_hkey = unique_win32<HKEY, win32_traits::simple<HKEY, nullptr, win32_traits::close_key>>;
using unique_hfind = unique_win32<HANDLE, win32_traits::invalid_or_null<win32_traits::close_find>>;
using unique_hmodule = unique_win32<HMODULE, win32_traits::simple<HMODULE, nullptr, win32_traits::free_module>>;
using unique_local = unique_win32<HLOCAL, win32_traits::simple<HLOCAL, nullptr, win32_traits::local_free>>;
using unique_sid = unique_win32<PSID, win32_traits::simple<PSID, nullptr, win32_traits::free_sid>>;
// Device contexts made with CreateCompatibleDC or CreateDC.
using unique_hdc = unique_win32<HDC, win32_traits::simple<HDC, nullptr, win32_traits::delete_dc>>;
template <typename I>
using com_ptr = unique_win32<I*, win32_traits::com_pointer<I>>;
