// Stands in for a VM (javaw.exe, nuvw.exe, nuv.exe): writes what it was
// started with to "<its own path>.log" and exits with the code named by
// NUV_STANDIN_EXIT (default 0). With NUV_STANDIN_HOLD naming an event, it
// keeps running (after writing the log) until that event is set, at most 60 s.
//
// The log: the program's own path (UTF-8), its start time in
// QueryPerformanceCounter ticks, its current directory (UTF-8), "console
// window" or "no console window", GetCommandLineW as four hex digits a UTF-16
// unit, each followed by a line feed, then GetCommandLineA verbatim.
//
// Built as a GUI program and, with NUV_STANDIN_CONSOLE, as a console program
// (one whose console window shows unless its starter asked for none).
//
// More, for the console launcher and the log, as environment variables ask:
// NUV_STANDIN_ECHO copies standard input to standard output until its end,
// then writes "standin: done" to standard error; NUV_STANDIN_STDERR writes
// its value and a line feed to standard error; NUV_STANDIN_CTRL_C sends a
// Ctrl+C to its console (GenerateConsoleCtrlEvent) and, once its handler
// has seen it, ends with that variable's value as exit code (91 when none
// came within 10 s).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

volatile LONG ctrl_c_seen = 0;

BOOL WINAPI on_ctrl(DWORD event)
{
    if (event != CTRL_C_EVENT)
        return FALSE;
    InterlockedExchange(&ctrl_c_seen, 1);
    return TRUE;
}

std::string variable(const char* name)
{
    char value[256];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

void write_all(HANDLE handle, const char* data, DWORD size)
{
    DWORD written = 0;
    while (size > 0 && WriteFile(handle, data, size, &written, nullptr) && written > 0) {
        data += written;
        size -= written;
    }
}

std::string utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace

#ifdef NUV_STANDIN_CONSOLE
int main()
#else
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
#endif
{
    LARGE_INTEGER started;
    QueryPerformanceCounter(&started);

    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 90;
    std::wstring log_path = std::wstring(self) + L".log";
    wchar_t folder[MAX_PATH] = {};
    DWORD folder_length = GetCurrentDirectoryW(MAX_PATH, folder);
    if (folder_length == 0 || folder_length >= MAX_PATH)
        folder[0] = 0;
    const char* console = GetConsoleWindow() ? "console window" : "no console window";
    std::string units;
    for (const wchar_t* p = GetCommandLineW(); *p; ++p) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04x", unsigned(*p));
        units += hex;
    }
    if (FILE* log = _wfopen(log_path.c_str(), L"wb")) {
        std::fprintf(log, "%s\n%lld\n%s\n%s\n%s\n%s", utf8(self).c_str(), static_cast<long long>(started.QuadPart),
                     utf8(folder).c_str(), console, units.c_str(), GetCommandLineA());
        std::fclose(log);
    }

    std::string text = variable("NUV_STANDIN_STDERR");
    if (!text.empty()) {
        text += "\n";
        write_all(GetStdHandle(STD_ERROR_HANDLE), text.data(), DWORD(text.size()));
    }
    if (!variable("NUV_STANDIN_ECHO").empty()) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0)
            write_all(GetStdHandle(STD_OUTPUT_HANDLE), buffer, got);
        write_all(GetStdHandle(STD_ERROR_HANDLE), "standin: done\n", 14);
    }
    std::string ctrl_c_code = variable("NUV_STANDIN_CTRL_C");
    if (!ctrl_c_code.empty()) {
        SetConsoleCtrlHandler(on_ctrl, TRUE);
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        for (int i = 0; i < 1000 && !ctrl_c_seen; ++i)
            Sleep(10);
        return ctrl_c_seen ? static_cast<int>(std::strtoul(ctrl_c_code.c_str(), nullptr, 0)) : 91;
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
