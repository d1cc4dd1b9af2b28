// desktop_keeper READY_FILE
// Wine starts a prefix's desktop process (explorer /desktop) on the first
// window call of any program and ends it a moment after the last program
// using it ends; each start inherits the handles of the program that caused
// it. Under a parallel test run that means a desktop starting in the middle
// of other tests, holding some test's output pipe. This program attaches to
// the desktop once, before the tests, writes READY_FILE and stays until its
// wineserver ends, so the desktop starts once, from here, with no test's
// handles.
#include <windows.h>

#include <cstdio>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    if (__argc < 2)
        return 2;
    HWND desktop = GetDesktopWindow();
    // A message-only window: the thread is a GUI thread of the desktop from
    // here on, with or without a display.
    HWND holder = CreateWindowExA(0, "STATIC", "nuv desktop keeper", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    char text[128];
    snprintf(text, sizeof text, "desktop %p holder %p\n", static_cast<void*>(desktop), static_cast<void*>(holder));
    HANDLE ready = CreateFileA(__argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (ready == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(ready, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(ready);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}
