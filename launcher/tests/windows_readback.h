// A copy's icon and version information as Windows itself reads them.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

// The strings of the copy's version resource under language 0x0409, code
// page 1200, for each key asked (a key the copy lacks is left out), and its
// fixed file information (and the length VerQueryValueW gives each string,
// in characters). False when Windows finds no version information.
inline bool windows_version(const std::wstring& exe, const std::vector<std::wstring>& keys,
                            std::map<std::wstring, std::wstring>& strings, VS_FIXEDFILEINFO& fixed,
                            DWORD& translation, std::map<std::wstring, UINT>* lengths = nullptr)
{
    DWORD ignored = 0, size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    if (!size)
        return false;
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(exe.c_str(), 0, size, block.data()))
        return false;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof fixed)
        return false;
    fixed = *static_cast<VS_FIXEDFILEINFO*>(value);
    translation = 0;
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) && length >= 4)
        translation = *static_cast<DWORD*>(value);
    strings.clear();
    for (const auto& key : keys) {
        std::wstring path = L"\\StringFileInfo\\040904b0\\" + key;
        if (VerQueryValueW(block.data(), path.c_str(), &value, &length)) {
            strings[key] = static_cast<const wchar_t*>(value);
            if (lengths)
                (*lengths)[key] = length;
        }
    }
    return true;
}

// A resource's bytes through FindResourceW; empty when there is none.
inline std::string windows_resource(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    HRSRC found = FindResourceW(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    return data ? std::string(data, SizeofResource(module, found)) : std::string();
}

inline BOOL CALLBACK count_resource_name(HMODULE, LPCWSTR, LPWSTR, LONG_PTR param)
{
    ++*reinterpret_cast<int*>(param);
    return TRUE;
}

// How many resources of the type the module holds (by name).
inline int resource_count(HMODULE module, LPCWSTR type)
{
    int count = 0;
    EnumResourceNamesW(module, type, count_resource_name, reinterpret_cast<LONG_PTR>(&count));
    return count;
}

// The pixels (0x00RRGGBB, top row first) DrawIconEx draws for the icon on
// black at size x size; empty when it fails.
inline std::vector<uint32_t> windows_drawn_icon(HICON icon, int size)
{
    std::vector<uint32_t> pixels;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, target);
    if (bits && DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL)) {
        GdiFlush();
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        for (int i = 0; i < size * size; ++i)
            pixels.push_back(p[i] & 0xffffff);
    }
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    return pixels;
}

// The same for the image of that size of an icon file, read by LoadImageW.
inline std::vector<uint32_t> windows_icon_file_pixels(const std::wstring& file, int size)
{
    HICON icon = static_cast<HICON>(LoadImageW(nullptr, file.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
    std::vector<uint32_t> pixels = icon ? windows_drawn_icon(icon, size) : std::vector<uint32_t>();
    if (icon)
        DestroyIcon(icon);
    return pixels;
}

// The pixels Windows draws, on black, for the copy's icon group 1 at size x size: the image the group chooses for that
// size, made into an icon by CreateIconFromResourceEx. Empty with the reason
// in error when a step fails.
inline std::vector<uint32_t> windows_icon_pixels(const std::wstring& exe, int size, std::string& error)
{
    std::vector<uint32_t> pixels;
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        error = "cannot load the copy";
        return pixels;
    }
    std::string group = windows_resource(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));
    int id = group.empty() ? 0
                           : LookupIconIdFromDirectoryEx(reinterpret_cast<BYTE*>(&group[0]), TRUE, size, size,
                                                         LR_DEFAULTCOLOR);
    std::string image = id ? windows_resource(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3)) : "";
    FreeLibrary(module);
    if (image.empty()) {
        error = group.empty() ? "no icon group 1" : "no image for " + std::to_string(size) + " pixels";
        return pixels;
    }
    HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(&image[0]), DWORD(image.size()), TRUE,
                                          0x00030000, size, size, LR_DEFAULTCOLOR);
    if (!icon) {
        error = "CreateIconFromResourceEx failed for " + std::to_string(size) + " pixels: " +
                std::to_string(GetLastError());
        return pixels;
    }
    pixels = windows_drawn_icon(icon, size);
    if (pixels.empty())
        error = "DrawIconEx failed";
    DestroyIcon(icon);
    return pixels;
}
