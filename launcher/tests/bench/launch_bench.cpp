// How long the launcher takes to start the VM, against starting the same
// stand-in VM directly: with no splash, and with a splash bitmap that must
// paint first; and against a minimal launcher of the test tree that starts
// the same VM with the same line, with a desktop process running and (with
// the argument "no-desktop", on a server whose desktop process it ends
// first) without one, where the launcher must not start one. For tools/bench's table; run it
// through tools/bench (a screen is needed for the splash).
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../bmp_maker.h"
#include "core/bench/bench_timing.h"
#include "../rig/launcher_rig.h"

namespace {

LONGLONG ticks_per_ms()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart / 1000;
}

// Milliseconds from the start of program to the start of the stand-in VM it
// runs (the stand-in records its own start); negative on failure.
double start_delay(const std::string& program, const std::wstring& command_line,
                   const std::string& vm)
{
    DeleteFileA((vm + ".log").c_str());
    LARGE_INTEGER begin;
    QueryPerformanceCounter(&begin);
    child_process child;
    if (!child.start(program, command_line))
        return -1;
    DWORD code = 0;
    if (!child.wait(30000, &code))
        return -1;
    vm_record record = read_vm_record(vm);
    if (!record.found)
        return -1;
    return double(record.started - begin.QuadPart) / double(ticks_per_ms());
}

// A copy of the launcher with a splash bitmap and its CONFIG entry added.
bool add_splash(const std::string& exe)
{
    bmp_spec spec;
    spec.width = 320;
    spec.height = 200;
    return add_resource(exe, "Text", "CONFIG", "SplashScreenTitle=Bench|SplashScreen=320x200;BENCH") &&
           add_resource(exe, "SplashScreen", "BENCH", make_bmp(spec));
}

// The desktop processes (explorer.exe) of this server; with end, each is
// ended first. How many there were.
int desktop_processes(bool end)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int found = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (_stricmp(entry.szExeFile, "explorer.exe") != 0)
            continue;
        ++found;
        if (!end)
            continue;
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
            TerminateProcess(process, 0);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace

int main(int argc, char** argv)
{
    set_vm_exit_code(0);
    bool no_desktop = argc > 1 && std::strcmp(argv[1], "no-desktop") == 0;

    temp_folder plain("nuvbench");
    temp_folder splash("nuvbench");
    for (const temp_folder* folder : {&plain, &splash}) {
        if (!install("tl_zorbit.exe", *folder / "Zorbit.exe") ||
            !install("vm_standin.exe", *folder / "nuvw.exe")) {
            std::fprintf(stderr, "bench: cannot install the programs\n");
            return 1;
        }
    }
    if (!install("minimal_launcher.exe", plain / "minimal.exe")) {
        std::fprintf(stderr, "bench: cannot install the minimal launcher\n");
        return 1;
    }
    if (!add_splash(splash / "Zorbit.exe")) {
        std::fprintf(stderr, "bench: cannot add the splash resources\n");
        return 1;
    }

    // n starts of a program; the nanoseconds from each start to its VM's.
    auto starts = [](std::string program, std::wstring command_line, std::string vm) {
        return [=](long n) {
            double total = 0;
            for (long i = 0; i < n; ++i) {
                double delay = start_delay(program, command_line, vm);
                if (delay < 0) {
                    std::fprintf(stderr, "bench: %s failed\n", program.c_str());
                    std::exit(1);
                }
                total += delay * 1e6;
            }
            return total;
        };
    };
    auto minimal = starts(plain / "minimal.exe", wide(plain / "minimal.exe"), plain / "nuvw.exe");
    auto launcher = starts(plain / "Zorbit.exe", wide(plain / "Zorbit.exe"), plain / "nuvw.exe");
    if (no_desktop) {
        // Wine's start.exe, which runs this program, has started one.
        desktop_processes(true);
        if (desktop_processes(false)) {
            std::fprintf(stderr, "bench: the desktop process cannot be ended\n");
            return 1;
        }
        compare_rounds({"launcher start to VM start, no desktop process", "minimal launcher", bench_kind::cost,
                        "<= 1.05"},
                       launcher, minimal);
        if (desktop_processes(false)) {
            std::fprintf(stderr, "bench: the launcher started a desktop process\n");
            return 1;
        }
        return 0;
    }
    compare_rounds({"launcher start to VM start, desktop process running", "minimal launcher", bench_kind::cost,
                    "<= 1.05"},
                   launcher, minimal);
    auto direct = starts(plain / "nuvw.exe", wide(plain / "nuvw.exe") + L" Zorbit.nuv", plain / "nuvw.exe");
    compare_rounds({"launcher start to VM start, no splash", "VM started directly", bench_kind::cost, nullptr},
                   launcher, direct);
    compare_rounds({"launcher start to VM start, splash", "VM started directly", bench_kind::cost, nullptr},
                   starts(splash / "Zorbit.exe", wide(splash / "Zorbit.exe"), splash / "nuvw.exe"), direct);
    return 0;
}
