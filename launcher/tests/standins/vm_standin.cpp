// Stands in for a VM (javaw.exe, nuvw.exe, nuv.exe): writes what it was
// started with to "<its own path>.log" and exits with the code named by
// NUV_STANDIN_EXIT (default 0). With NUV_STANDIN_HOLD naming an event, it
// keeps running (after writing the log) until that event is set, at most 60 s.
//
// The log: the program's own path, its start time in QueryPerformanceCounter
// ticks, its current directory, "console window" or "no console window",
// each followed by a line feed, then GetCommandLineA verbatim.
//
// Built as a GUI program and, with NUV_STANDIN_CONSOLE, as a console program
// (one whose console window shows unless its starter asked for none).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#ifdef NUV_STANDIN_CONSOLE
int main()
#else
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
#endif
{
    LARGE_INTEGER started;
    QueryPerformanceCounter(&started);

    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 90;
    char log_path[MAX_PATH + 8];
    std::snprintf(log_path, sizeof log_path, "%s.log", self);
    char folder[MAX_PATH] = {};
    DWORD folder_length = GetCurrentDirectoryA(MAX_PATH, folder);
    if (folder_length == 0 || folder_length >= MAX_PATH)
        folder[0] = 0;
    const char* console = GetConsoleWindow() ? "console window" : "no console window";
    if (FILE* log = std::fopen(log_path, "wb")) {
        std::fprintf(log, "%s\n%lld\n%s\n%s\n%s", self, static_cast<long long>(started.QuadPart),
                     folder, console, GetCommandLineA());
        std::fclose(log);
    }

    char hold[128];
    DWORD hold_length = GetEnvironmentVariableA("NUV_STANDIN_HOLD", hold, sizeof hold);
    if (hold_length > 0 && hold_length < sizeof hold) {
        if (HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, hold)) {
            WaitForSingleObject(event, 60000);
            CloseHandle(event);
        }
    }

    char code[32];
    DWORD got = GetEnvironmentVariableA("NUV_STANDIN_EXIT", code, sizeof code);
    if (got == 0 || got >= sizeof code)
        return 0;
    return static_cast<int>(std::strtoul(code, nullptr, 0));
}
