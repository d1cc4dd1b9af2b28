// The system reads the Java runtime search adds: subkeys of either view and
// of HKEY_CURRENT_USER, a runtime's release file, where a link leads; and
// the box that says what a copy needs, with the page it offers.
#include <windows.h>
#include <shellapi.h>

#include "lazy_calls.h"
#include "java_need.h"
#include "launch_facts.h"
#include "win32_handles.h"
#include "win32_launcher.h"

namespace {

// CreateFileW's handle, null for none.
HANDLE opened(HANDLE file) { return file == INVALID_HANDLE_VALUE ? nullptr : file; }

}  // namespace

HKEY win32_root_key(registry_root root)
{
    switch (root) {
    case registry_root::classes_root:
        return HKEY_CLASSES_ROOT;
    case registry_root::current_user:
        return HKEY_CURRENT_USER;
    case registry_root::local_machine:
    case registry_root::local_machine_64:
        break;
    }
    return HKEY_LOCAL_MACHINE;
}

bool win32_registry_subkeys(registry_root root, const std::wstring& key, std::vector<std::wstring>* names)
{
    REGSAM view = root == registry_root::local_machine_64 ? KEY_WOW64_64KEY : 0;
    unique_hkey opened;
    if (registry().RegOpenKeyExW(win32_root_key(root), key.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | view, opened.out()) !=
        ERROR_SUCCESS)
        return false;
    names->clear();
    // Key names are at most 255 characters.
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        LONG result = registry().RegEnumKeyExW(opened.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result == ERROR_SUCCESS)
            names->emplace_back(name, length);
        else if (result != ERROR_MORE_DATA)
            break;
    }
    return true;
}

std::wstring win32_final_path(const std::wstring& path)
{
    unique_handle file(opened(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
    if (!file.get())
        return path;
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetFinalPathNameByHandleW(file.get(), &buffer[0], DWORD(buffer.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return path;
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.assign(length, L'\0');
    }
    // "\\?\C:\..." and "\\?\UNC\server\...": the forms the rest of the launcher uses.
    if (buffer.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return L"\\\\" + buffer.substr(8);
    if (buffer.compare(0, 4, L"\\\\?\\") == 0)
        return buffer.substr(4);
    return buffer;
}

bool win32_tell_need(const std::wstring& text, const std::wstring& title, const std::wstring& url)
{
    if (url.empty()) {
        desktop().MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK);
        return false;
    }
    return desktop().MessageBoxW(nullptr, need_box_text(text, url).c_str(), title.c_str(), MB_YESNO) == IDYES;
}

void win32_open_page(const std::wstring& url)
{
    // Loaded here: shell32 brings user32 with it, which a start that shows
    // nothing does without.
    HMODULE shell32 = LoadLibraryW(L"shell32.dll");
    auto execute = shell32 ? reinterpret_cast<decltype(&ShellExecuteExW)>(
                                 reinterpret_cast<void*>(GetProcAddress(shell32, "ShellExecuteExW")))
                           : nullptr;
    if (!execute)
        return;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = url.c_str();
    info.nShow = SW_SHOWNORMAL;
    execute(&info);
}
