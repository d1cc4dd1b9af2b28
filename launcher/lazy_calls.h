// System DLLs of the launcher loaded on first use. user32 and gdi32: a start
// that shows no splash and no message loads neither, and so makes no call
// that needs the desktop (under Wine a process of its own, started by the
// first program that needs it). advapi32: a start that reads no registry
// value does not load it.
#pragma once

#include <windows.h>

struct desktop_calls {
    decltype(&::BeginPaint) BeginPaint;
    decltype(&::CreateWindowExA) CreateWindowExA;
    decltype(&::DefWindowProcA) DefWindowProcA;
    decltype(&::DestroyWindow) DestroyWindow;
    decltype(&::DispatchMessageA) DispatchMessageA;
    decltype(&::EndPaint) EndPaint;
    decltype(&::GetMessageA) GetMessageA;
    decltype(&::GetSystemMetrics) GetSystemMetrics;
    decltype(&::MessageBoxW) MessageBoxW;
    decltype(&::RegisterClassA) RegisterClassA;
    decltype(&::SetForegroundWindow) SetForegroundWindow;
    decltype(&::TranslateMessage) TranslateMessage;
    decltype(&::BitBlt) BitBlt;
    decltype(&::CreateCompatibleDC) CreateCompatibleDC;
    decltype(&::CreateDCA) CreateDCA;
    decltype(&::CreateDIBSection) CreateDIBSection;
    decltype(&::DeleteDC) DeleteDC;
    decltype(&::DeleteObject) DeleteObject;
    decltype(&::GetStockObject) GetStockObject;
    decltype(&::SelectObject) SelectObject;
};

// Loaded once, whichever thread asks first.
const desktop_calls& desktop();

struct registry_calls {
    decltype(&::RegOpenKeyExW) RegOpenKeyExW;
    decltype(&::RegQueryValueExW) RegQueryValueExW;
    decltype(&::RegEnumKeyExW) RegEnumKeyExW;
    decltype(&::RegCloseKey) RegCloseKey;
};

const registry_calls& registry();
