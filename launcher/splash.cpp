// The splash window: a borderless, centred window showing a bitmap from the
// launcher's resources while the VM starts. It lives on a thread of its own;
// the application removes it by posting WM_QUIT to the window of class
// "NUV_SPLASH".
#include "splash.h"

#include <string>
#include <vector>

#include "config.h"
#include "desktop_calls.h"
#include "splash_bitmap.h"
#include "splash_choice.h"

namespace {

const char splash_class[] = "NUV_SPLASH";
// The longest time the start of the VM is held up for the splash.
const DWORD first_paint_wait_ms = 3000;

// Written completely before the splash thread starts; afterwards the thread
// writes only window (under windowLock) and the window procedure only sets
// paintSignal.
struct splash_state {
    HINSTANCE module = nullptr;
    HBITMAP bitmap = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::string title;
    // Set by the window procedure after a paint; showSplash waits on it.
    HANDLE paintSignal = nullptr;
    HWND window = nullptr;
    CRITICAL_SECTION windowLock;
};

splash_state the_splash;

// A DIB section holding a copy of the planned bitmap's rows; null when it
// cannot be made.
HBITMAP make_splash_bitmap(const uint8_t* data, const bmp_layout& layout)
{
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + size_t(layout.palette_size) * 4);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = layout.width;
    header->biHeight = layout.height;
    header->biPlanes = 1;
    header->biBitCount = layout.bit_count;
    header->biCompression = BI_RGB;
    header->biSizeImage = 0;
    header->biXPelsPerMeter = 1000000;
    header->biYPelsPerMeter = 1000000;
    header->biClrUsed = 0;
    header->biClrImportant = 0;
    copy_bmp_palette(data, layout, info.data() + sizeof(BITMAPINFOHEADER));

    HDC display = desktop().CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!display)
        return nullptr;
    void* bits = nullptr;
    HBITMAP bitmap = desktop().CreateDIBSection(display, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                                      &bits, nullptr, 0);
    desktop().DeleteDC(display);
    if (!bitmap)
        return nullptr;
    if (!bits) {
        desktop().DeleteObject(bitmap);
        return nullptr;
    }
    copy_bmp_rows(data, layout, static_cast<uint8_t*>(bits));
    return bitmap;
}

LRESULT CALLBACK splash_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_PAINT) {
#ifndef NUV_SPLASH_NEVER_PAINTS  // test builds only: a window that never paints
        PAINTSTRUCT paint;
        HDC dc = desktop().BeginPaint(window, &paint);
        HDC memory = desktop().CreateCompatibleDC(dc);
        HGDIOBJ old = desktop().SelectObject(memory, the_splash.bitmap);
        desktop().BitBlt(dc, 0, 0, the_splash.width, the_splash.height, memory, 0, 0, SRCCOPY);
        desktop().SelectObject(memory, old);
        desktop().DeleteDC(memory);
        desktop().EndPaint(window, &paint);
        SetEvent(the_splash.paintSignal);
#endif
    }
    return desktop().DefWindowProcA(window, message, wparam, lparam);
}

DWORD WINAPI splash_thread(void*)
{
    WNDCLASSA wc = {};
    wc.style = 0;
    wc.lpfnWndProc = splash_window_proc;
    wc.hInstance = the_splash.module;
    wc.hbrBackground = static_cast<HBRUSH>(desktop().GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = splash_class;
    desktop().RegisterClassA(&wc);

    EnterCriticalSection(&the_splash.windowLock);
    int x = (desktop().GetSystemMetrics(SM_CXSCREEN) - the_splash.width) / 2;
    int y = (desktop().GetSystemMetrics(SM_CYSCREEN) - the_splash.height) / 2;
    the_splash.window = desktop().CreateWindowExA(0, splash_class, the_splash.title.c_str(), WS_POPUP | WS_VISIBLE, x, y,
                                        the_splash.width, the_splash.height, nullptr, nullptr, the_splash.module,
                                        nullptr);
    HWND window = the_splash.window;
    LeaveCriticalSection(&the_splash.windowLock);
    if (!window)
        return 0;  // the main thread's wait runs out
    desktop().SetForegroundWindow(window);

    MSG msg;
    while (desktop().GetMessageA(&msg, nullptr, 0, 0) > 0) {
        desktop().TranslateMessage(&msg);
        if (msg.message == WM_QUIT)
            break;
        desktop().DispatchMessageA(&msg);
    }
    desktop().DestroyWindow(window);
    return 0;
}

} // namespace

void showSplash(HINSTANCE module)
{
    InitializeCriticalSection(&the_splash.windowLock);
    the_splash.window = nullptr;

    // Without a SplashScreen entry there is nothing to choose: the screen,
    // which needs the desktop (under Wine, a process of its own), is not asked.
    const config_table* config = launcher_config();
    if (!config || !config_value(config, "SplashScreen", nullptr))
        return;
    splash_plan plan = plan_splash(module, *config, desktop().GetSystemMetrics(SM_CXSCREEN), desktop().GetSystemMetrics(SM_CYSCREEN));
    if (!plan.shown())
        return;
    const bmp_layout& layout = plan.layout;
    HBITMAP bitmap = make_splash_bitmap(plan.data, layout);
    if (!bitmap)
        return;

    the_splash.module = module;
    the_splash.bitmap = bitmap;
    the_splash.width = layout.width;
    the_splash.height = layout.height;
    the_splash.title = config_value("SplashScreenTitle", "My Splash Screen");
    the_splash.paintSignal = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!the_splash.paintSignal)
        return;

    HANDLE thread = CreateThread(nullptr, 0, splash_thread, nullptr, 0, nullptr);
    if (!thread)
        return;
    CloseHandle(thread);
    WaitForSingleObject(the_splash.paintSignal, first_paint_wait_ms);
}

// Used by showSplash and by noting_system, so the report and the window follow the same decision.
// An early return leaves the plan showing how far it came: no entry, or an entry without data.
splash_plan plan_splash(HMODULE module, const config_table& config, int screen_width, int screen_height)
{
    splash_plan plan;
    plan.entry = choose_splash(config, screen_width, screen_height);
    if (!plan.entry)
        return plan;
    HRSRC found = FindResourceA(module, plan.entry->name.c_str(), "SplashScreen");
    if (!found)
        return plan;
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return plan;
    // Points into the module's resource without copying, so the plan is good only while the module
    // stays loaded.
    plan.data = static_cast<const uint8_t*>(data);
    plan.size = SizeofResource(module, found);
    // The layout holds usable values only when the fault is none.
    plan.fault = plan_bmp(plan.data, plan.size, plan.layout);
    return plan;
}
