// The rig's window side (the launcher's message box), apart from the rest:
// a program that needs none of it, such as the start-up benchmark, then
// loads no user32, which under Wine would start the desktop process.
#include "launcher_rig.h"

namespace {

struct box_search {
    DWORD process_id;
    HWND found;
};

BOOL CALLBACK match_box(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<box_search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char class_name[16] = {};
    GetClassNameA(window, class_name, sizeof class_name);
    if (owner == search->process_id && IsWindowVisible(window) &&
        std::string(class_name) == "#32770") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK collect_static_text(HWND window, LPARAM context)
{
    char class_name[16] = {};
    GetClassNameA(window, class_name, sizeof class_name);
    if (std::string(class_name) == "Static") {
        std::string text = window_text(window);
        if (!text.empty()) {
            *reinterpret_cast<std::string*>(context) = text;
            return FALSE;
        }
    }
    return TRUE;
}

}  // namespace

HWND find_message_box(DWORD process_id, DWORD timeout_ms)
{
    DWORD begin = GetTickCount();
    for (;;) {
        box_search search = {process_id, nullptr};
        EnumWindows(match_box, reinterpret_cast<LPARAM>(&search));
        if (search.found || GetTickCount() - begin > timeout_ms)
            return search.found;
        Sleep(50);
    }
}

std::string window_text(HWND window)
{
    char text[512] = {};
    int length = GetWindowTextA(window, text, sizeof text);
    return std::string(text, length > 0 ? length : 0);
}

std::string message_box_text(HWND box)
{
    std::string text;
    EnumChildWindows(box, collect_static_text, reinterpret_cast<LPARAM>(&text));
    return text;
}

void press_ok(HWND box) { PostMessageA(box, WM_COMMAND, IDOK, 0); }
