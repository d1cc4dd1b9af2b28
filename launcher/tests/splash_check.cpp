// Drives the splash as a user meets it: starts a program that shows one and
// looks at the screen from another process.
//   splash_check metrics WIDTHxHEIGHT
//   splash_check show PROGRAM BMP_FILE TITLE
//   splash_check none PROGRAM
//   splash_check never-paints PROGRAM
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_maker.h"
#include "splash_screen.h"

namespace {

// Counts failed checks. Most checks go on after a failure, so one run reports several; the exit
// code is taken from this at the end.
int failures = 0;

void fail(const char* what, const std::string& detail = "")
{
    std::printf("FAIL: %s %s\n", what, detail.c_str());
    ++failures;
}

// An unreadable file gives an empty string, which show catches by its size check.
std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct child {
    PROCESS_INFORMATION pi{};
    bool start(const std::string& program, const std::string& args)
    {
        // The program is quoted because its path may hold spaces; CreateProcess wants the line in
        // a writable buffer, hence &line[0].
        std::string line = "\"" + program + "\" " + args;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            fail("cannot start", program);
            return false;
        }
        return true;
    }
    bool running() const { return WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }
    // Exit code after at most timeout ms; -1 when it did not end.
    long finish(DWORD timeout)
    {
        // A program that overruns is ended here, but its handles stay open for the destructor.
        if (WaitForSingleObject(pi.hProcess, timeout) != WAIT_OBJECT_0) {
            TerminateProcess(pi.hProcess, 99);
            return -1;
        }
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        // The programs hand back the milliseconds showSplash took as their exit code. A crash code
        // such as 0xC0000005 turns negative here, so the callers' lower limits catch it like a
        // timeout.
        return long(code);
    }
    ~child()
    {
        // Null when start failed. Ending a program that still runs keeps the early returns of the
        // checks from leaving one behind.
        if (pi.hProcess) {
            if (running())
                TerminateProcess(pi.hProcess, 99);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
};

int show(const std::string& program, const std::string& bmp_path, const std::string& title)
{
    std::string bmp = file_bytes(bmp_path);
    // 54 bytes are the 14 of the file header and the 40 of the info header, so the reads below
    // stay inside the data.
    if (bmp.size() < 54) {
        fail("no bitmap file", bmp_path);
        return 1;
    }
    // Low 16 bits of width and height, little-endian: bytes 40 01 (hex) give 0x0140, 320 pixels.
    // The casts keep bytes above 127 from turning negative.
    int bw = int(uint8_t(bmp[18]) | uint8_t(bmp[19]) << 8), bh = int(uint8_t(bmp[22]) | uint8_t(bmp[23]) << 8);
    // The process id keeps runs at the same time from sharing an event. The event exists before
    // the program starts, which gets its name as argument and is to stay until it is set.
    std::string event = "splash_check_end_" + std::to_string(GetCurrentProcessId());
    HANDLE end = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    child probe;
    if (!probe.start(program, event))
        return 1;
    HWND window = wait_for_splash(20000);
    if (!window) {
        fail("no window of class NUV_SPLASH appeared");
        return 1;
    }
    RECT r;
    GetWindowRect(window, &r);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    char text[200];
    std::snprintf(text, sizeof text, "window (%ld,%ld)-(%ld,%ld) on %dx%d, bitmap %dx%d", r.left, r.top, r.right,
                  r.bottom, sw, sh, bw, bh);
    std::printf("%s\n", text);
    if (r.right - r.left != bw || r.bottom - r.top != bh)
        fail("window size is not the bitmap's", text);
    // Halves are cut off: a bitmap 321 wide on a screen 1024 wide must start at 703 / 2 = 351.
    if (r.left != (sw - bw) / 2 || r.top != (sh - bh) / 2)
        fail("window is not centred", text);
    LONG style = GetWindowLongA(window, GWL_STYLE);
    // WS_CAPTION includes the WS_BORDER bit, so even a thin border fails.
    if (!(style & WS_POPUP) || (style & (WS_CAPTION | WS_THICKFRAME)) || !(style & WS_VISIBLE))
        fail("window is not a visible borderless popup");
    char got_title[256] = "";
    GetWindowTextA(window, got_title, sizeof got_title);
    if (title != got_title)
        fail("title", std::string("'") + got_title + "' instead of '" + title + "'");

    // The first paint may still be on its way to the screen.
    std::string diff;
    // Compares again each 100 ms for up to 5 s; diff keeps the last difference for the report. The
    // unsigned subtraction stays right when the tick count wraps to 0.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 5000; Sleep(100))
        if ((diff = mismatch(capture(r), bmp, bw, bh)).empty())
            break;
    if (!diff.empty())
        fail("screen does not show the bitmap:", diff);
    else
        std::printf("all %d pixels match the bitmap\n", bw * bh);

    // The application's side of the handshake, from this process.
    if (!PostMessageA(window, WM_QUIT, 0, 0))
        fail("PostMessage WM_QUIT failed");
    if (!wait_gone(5000))
        fail("window still there after WM_QUIT");
    // Must come before SetEvent, after which the program is free to end.
    if (!probe.running())
        fail("the program ended with its splash");
    SetEvent(end);
    long took = probe.finish(20000);
    std::printf("showSplash took %ld ms\n", took);
    if (took < 0)
        fail("program did not end when told to");
    CloseHandle(end);
    return failures ? 1 : 0;
}

// A refused bitmap: no window at any time, and no wait.
int none(const std::string& program)
{
    child probe;
    if (!probe.start(program, ""))
        return 1;
    bool seen = false;
    // Runs until the program ends by itself; one sighting is enough to keep seen true.
    while (probe.running()) {
        seen = seen || FindWindowA("NUV_SPLASH", nullptr);
        Sleep(5);
    }
    long took = probe.finish(20000);
    std::printf("showSplash took %ld ms\n", took);
    if (seen)
        fail("a window of class NUV_SPLASH appeared");
    // 1000 ms lies well below the 3000 ms wait for a first paint, so a program that went through
    // that wait fails.
    if (took < 0 || took > 1000)
        fail("showSplash waited although there was no splash");
    return failures ? 1 : 0;
}

// A window that never paints holds the program up by the 3000 ms bound, no
// longer (generous margin: this bounds behaviour, it is no speed goal).
int never_paints(const std::string& program)
{
    child probe;
    if (!probe.start(program, ""))
        return 1;
    // No return here: the time is still worth checking.
    if (!wait_for_splash(20000))
        fail("no window of class NUV_SPLASH appeared");
    long took = probe.finish(30000);
    std::printf("showSplash took %ld ms\n", took);
    // Allows 100 ms below the bound. A program that was ended or crashed gives a negative number
    // and fails here too.
    if (took < 2900)
        fail("showSplash returned before the wait for the first paint ran out");
    if (took > 6000)
        fail("showSplash waited far longer than 3000 ms");
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "metrics" && argc == 3) {
        int w = 0, h = 0;
        std::sscanf(argv[2], "%dx%d", &w, &h);
        int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        std::printf("screen %dx%d\n", sw, sh);
        // A size that cannot be parsed leaves 0x0, which matches no screen and gives 1.
        return sw == w && sh == h ? 0 : 1;
    }
    if (command == "show" && argc == 5)
        return show(argv[2], argv[3], argv[4]);
    if (command == "none" && argc == 3)
        return none(argv[2]);
    if (command == "never-paints" && argc == 3)
        return never_paints(argv[2]);
    // Reached by an unknown command and by a known one with the wrong number of arguments; 2 tells
    // this from a failed check, which gives 1.
    std::fprintf(stderr, "usage: splash_check metrics WxH | show PROGRAM BMP TITLE | none PROGRAM | never-paints PROGRAM\n");
    return 2;
}
