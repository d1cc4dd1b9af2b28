// dialog_ok TITLE [SECONDS]: waits for a message box with that title (a
// visible top-level window of class "#32770"), prints its text, presses OK.
// Exit code 0 when one was found, 1 when none came within the time (10 s).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: dialog_ok TITLE [SECONDS]\n");
        return 2;
    }
    DWORD limit = (argc > 2 ? DWORD(std::atoi(argv[2])) : 10) * 1000;
    for (DWORD start = GetTickCount(); GetTickCount() - start < limit; Sleep(50)) {
        HWND box = FindWindowA("#32770", argv[1]);
        if (!box || !IsWindowVisible(box))
            continue;
        char text[1024] = {};
        if (HWND label = FindWindowExA(box, nullptr, "Static", nullptr))
            GetWindowTextA(label, text, sizeof text);
        // Icons are Static controls too; the message is the one with text.
        for (HWND label = nullptr; (label = FindWindowExA(box, label, "Static", nullptr));) {
            char candidate[1024] = {};
            if (GetWindowTextA(label, candidate, sizeof candidate) > 0) {
                lstrcpynA(text, candidate, sizeof text);
                break;
            }
        }
        std::printf("%s\n", text);
        std::fflush(stdout);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return 0;
    }
    return 1;
}
