#include "lazy_calls.h"

namespace {

template <class F> void take(HMODULE dll, const char* name, F& call)
{
    call = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

desktop_calls load()
{
    desktop_calls calls = {};
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    HMODULE gdi32 = LoadLibraryW(L"gdi32.dll");
    take(user32, "BeginPaint", calls.BeginPaint);
    take(user32, "CreateWindowExA", calls.CreateWindowExA);
    take(user32, "DefWindowProcA", calls.DefWindowProcA);
    take(user32, "DestroyWindow", calls.DestroyWindow);
    take(user32, "DispatchMessageA", calls.DispatchMessageA);
    take(user32, "EndPaint", calls.EndPaint);
    take(user32, "GetMessageA", calls.GetMessageA);
    take(user32, "GetSystemMetrics", calls.GetSystemMetrics);
    take(user32, "MessageBoxW", calls.MessageBoxW);
    take(user32, "RegisterClassA", calls.RegisterClassA);
    take(user32, "SetForegroundWindow", calls.SetForegroundWindow);
    take(user32, "TranslateMessage", calls.TranslateMessage);
    take(gdi32, "BitBlt", calls.BitBlt);
    take(gdi32, "CreateCompatibleDC", calls.CreateCompatibleDC);
    take(gdi32, "CreateDCA", calls.CreateDCA);
    take(gdi32, "CreateDIBSection", calls.CreateDIBSection);
    take(gdi32, "DeleteDC", calls.DeleteDC);
    take(gdi32, "DeleteObject", calls.DeleteObject);
    take(gdi32, "GetStockObject", calls.GetStockObject);
    take(gdi32, "SelectObject", calls.SelectObject);
    return calls;
}

}  // namespace

const desktop_calls& desktop()
{
    static const desktop_calls calls = load();
    return calls;
}

const registry_calls& registry()
{
    static const registry_calls calls = [] {
        registry_calls loaded = {};
        HMODULE advapi32 = LoadLibraryW(L"advapi32.dll");
        take(advapi32, "RegOpenKeyExW", loaded.RegOpenKeyExW);
        take(advapi32, "RegQueryValueExW", loaded.RegQueryValueExW);
        take(advapi32, "RegEnumKeyExW", loaded.RegEnumKeyExW);
        take(advapi32, "RegCloseKey", loaded.RegCloseKey);
        return loaded;
    }();
    return calls;
}
