// The emulated device's registry: a subtree of the Wine registry under HKCU
// (control.txt's registry=, by default Software\nuv-rapi-device\<sandbox
// name>), with one key per root of the device. Keys handed out are real
// handles of that subtree.
#include <windows.h>

#include <string>

#include "device.h"

namespace {

// The device's roots and the keys that hold them in the subtree. A device
// has no HKEY_CURRENT_CONFIG or HKEY_DYN_DATA.
const wchar_t* root_name(HKEY key)
{
    if (key == HKEY_CLASSES_ROOT)
        return L"HKEY_CLASSES_ROOT";
    if (key == HKEY_CURRENT_USER)
        return L"HKEY_CURRENT_USER";
    if (key == HKEY_LOCAL_MACHINE)
        return L"HKEY_LOCAL_MACHINE";
    if (key == HKEY_USERS)
        return L"HKEY_USERS";
    return nullptr;
}

bool is_predefined(HKEY key)
{
    // The handles are sign-extended on 64-bit builds.
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
           key == HKEY_USERS || key == HKEY_PERFORMANCE_DATA || key == HKEY_CURRENT_CONFIG ||
           key == HKEY_DYN_DATA;
}

// The key a device handle stands for: a root is opened (made) in the
// subtree for the call and closed by the holder; any other handle is one
// this device handed out.
class device_key {
public:
    explicit device_key(HKEY key)
    {
        if (!is_predefined(key)) {
            key_ = key;
            return;
        }
        const wchar_t* name = root_name(key);
        if (!name) {
            status_ = ERROR_INVALID_HANDLE;
            return;
        }
        std::wstring path = device::read_control().registry + L"\\" + name;
        status_ = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &opened_, nullptr);
        key_ = status_ == ERROR_SUCCESS ? opened_ : nullptr;
    }
    ~device_key()
    {
        if (opened_)
            RegCloseKey(opened_);
    }
    device_key(const device_key&) = delete;
    device_key& operator=(const device_key&) = delete;

    HKEY get() const { return key_; }
    LONG status() const { return status_; }

private:
    HKEY key_ = nullptr;
    HKEY opened_ = nullptr;
    LONG status_ = ERROR_SUCCESS;
};

// The device's answer: the status, also kept as its last error.
LONG done(LONG status)
{
    device::set_error(static_cast<DWORD>(status));
    return status;
}

} // namespace

// Every call first asks whether the device answers at all.
#define DEVICE_KEY(entry, handle)                                                                  \
    if (!device::answer(entry))                                                                    \
        return ERROR_NOT_CONNECTED;                                                                \
    device_key key(handle);                                                                        \
    if (key.status() != ERROR_SUCCESS)                                                             \
        return done(key.status())

extern "C" {

LONG WINAPI CeRegOpenKeyEx(HKEY parent, LPCWSTR sub_key, DWORD options, REGSAM access, PHKEY result)
{
    DEVICE_KEY("CeRegOpenKeyEx", parent);
    return done(RegOpenKeyExW(key.get(), sub_key, 0, access, result));
}

LONG WINAPI CeRegCreateKeyEx(HKEY parent, LPCWSTR sub_key, DWORD reserved, LPWSTR key_class,
                             DWORD options, REGSAM access, LPSECURITY_ATTRIBUTES security,
                             PHKEY result, LPDWORD disposition)
{
    DEVICE_KEY("CeRegCreateKeyEx", parent);
    return done(RegCreateKeyExW(key.get(), sub_key, 0, key_class, REG_OPTION_NON_VOLATILE, access,
                                nullptr, result, disposition));
}

LONG WINAPI CeRegCloseKey(HKEY handle)
{
    if (!device::answer("CeRegCloseKey"))
        return ERROR_NOT_CONNECTED;
    if (is_predefined(handle))
        return done(ERROR_SUCCESS);
    return done(RegCloseKey(handle));
}

LONG WINAPI CeRegQueryInfoKey(HKEY handle, LPWSTR key_class, LPDWORD class_length, LPDWORD reserved,
                              LPDWORD sub_keys, LPDWORD max_sub_key_length, LPDWORD max_class_length,
                              LPDWORD values, LPDWORD max_value_name_length,
                              LPDWORD max_value_length, LPDWORD security_descriptor,
                              PFILETIME last_write)
{
    DEVICE_KEY("CeRegQueryInfoKey", handle);
    return done(RegQueryInfoKeyW(key.get(), key_class, class_length, nullptr, sub_keys,
                                 max_sub_key_length, max_class_length, values,
                                 max_value_name_length, max_value_length, security_descriptor,
                                 last_write));
}

LONG WINAPI CeRegEnumKeyEx(HKEY handle, DWORD index, LPWSTR name, LPDWORD name_length,
                           LPDWORD reserved, LPWSTR key_class, LPDWORD class_length,
                           PFILETIME last_write)
{
    DEVICE_KEY("CeRegEnumKeyEx", handle);
    return done(RegEnumKeyExW(key.get(), index, name, name_length, nullptr, key_class, class_length,
                              last_write));
}

LONG WINAPI CeRegEnumValue(HKEY handle, DWORD index, LPWSTR name, LPDWORD name_length,
                           LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD data_size)
{
    DEVICE_KEY("CeRegEnumValue", handle);
    return done(RegEnumValueW(key.get(), index, name, name_length, nullptr, type, data, data_size));
}

LONG WINAPI CeRegQueryValueEx(HKEY handle, LPCWSTR name, LPDWORD reserved, LPDWORD type,
                              LPBYTE data, LPDWORD data_size)
{
    DEVICE_KEY("CeRegQueryValueEx", handle);
    DWORD capacity = data_size ? *data_size : 0;
    DWORD kind = 0;
    LONG status = RegQueryValueExW(key.get(), name, nullptr, &kind, data, data_size);
    if (type)
        *type = kind;
    // unterminated_texts=1: texts come without their terminator, and the
    // rest of the caller's buffer is filled with 'X', as a device that
    // stored them so would leave it.
    if (status == ERROR_SUCCESS && kind == REG_SZ && data_size && *data_size >= 2 &&
        device::read_control().unterminated_texts) {
        auto* units = reinterpret_cast<wchar_t*>(data);
        DWORD n = *data_size / 2;
        if (!data || units[n - 1] == 0) {
            *data_size -= 2;
            if (data)
                for (DWORD i = n - 1; i < capacity / 2; ++i)
                    units[i] = L'X';
        }
    }
    return done(status);
}

LONG WINAPI CeRegSetValueEx(HKEY handle, LPCWSTR name, DWORD reserved, DWORD type,
                            const BYTE* data, DWORD size)
{
    DEVICE_KEY("CeRegSetValueEx", handle);
    return done(RegSetValueExW(key.get(), name, 0, type, data, size));
}

LONG WINAPI CeRegDeleteValue(HKEY handle, LPCWSTR name)
{
    DEVICE_KEY("CeRegDeleteValue", handle);
    return done(RegDeleteValueW(key.get(), name));
}

LONG WINAPI CeRegDeleteKey(HKEY handle, LPCWSTR name)
{
    DEVICE_KEY("CeRegDeleteKey", handle);
    return done(RegDeleteKeyW(key.get(), name));
}

}
