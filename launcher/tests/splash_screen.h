// Looking at a splash window from another process, as the application does.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bmp_maker.h"

// Finds the splash window by its class name, reads its area off the screen and compares it with
// the bitmap file. A caller waits for the window, captures its rectangle and passes those pixels
// on with the same width and height, since they are indexed as y * w + x. Both waits poll every 20
// ms, and a timeout of 0 gives up without looking.
inline HWND wait_for_splash(DWORD timeout)
{
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps to 0.
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeout; Sleep(20))
        if (HWND w = FindWindowA("NUV_SPLASH", nullptr))
            return w;
    return nullptr;
}

inline bool wait_gone(DWORD timeout)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeout; Sleep(20))
        if (!FindWindowA("NUV_SPLASH", nullptr))
            return true;
    return false;
}

// Screen pixels of the rectangle as 0x00RRGGBB, top row first.
inline std::vector<uint32_t> capture(const RECT& r)
{
    int w = r.right - r.left, h = r.bottom - r.top;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, so pixel 0 is the top left one.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI may batch the BitBlt; the flush completes it before the DIB's memory is read directly.
    GdiFlush();
    std::vector<uint32_t> pixels(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size_t(w) * h);
    // The fourth byte is no colour and would make equal pixels differ.
    for (auto& p : pixels)
        p &= 0xffffff;
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// First pixel that differs from the file, as text; empty when all match.
inline std::string mismatch(const std::vector<uint32_t>& screen, const std::string& bmp, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t want = bmp_file_pixel(bmp, x, y), got = screen[size_t(y) * w + x];
            if (want != got) {
                char text[100];
                std::snprintf(text, sizeof text, "pixel (%d,%d): screen %06x, bitmap %06x", x, y, got, want);
                return text;
            }
        }
    return "";
}

