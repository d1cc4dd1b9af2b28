// How long the launcher takes to start the VM, against starting the same
// stand-in VM directly: with no splash, and with a splash bitmap that must
// paint first. Prints the figures of one run; run it through
// tools/bench-launcher (a screen is needed for the splash).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../bmp_maker.h"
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

struct figures {
    double median, mean, low, high;
};

figures summary(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v)
        sum += x;
    return {v[v.size() / 2], sum / double(v.size()), v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
    set_vm_exit_code(0);

    temp_folder plain("nuvbench");
    temp_folder splash("nuvbench");
    for (const temp_folder* folder : {&plain, &splash}) {
        if (!install("tl_zorbit.exe", *folder / "Zorbit.exe") ||
            !install("vm_standin.exe", *folder / "nuvw.exe")) {
            std::fprintf(stderr, "bench: cannot install the programs\n");
            return 1;
        }
    }
    if (!add_splash(splash / "Zorbit.exe")) {
        std::fprintf(stderr, "bench: cannot add the splash resources\n");
        return 1;
    }

    struct subject {
        const char* name;
        std::string program;
        std::wstring command_line;
        std::string vm;
        std::vector<double> delays;
    } subjects[] = {
        {"VM started directly", plain / "nuvw.exe", wide(plain / "nuvw.exe") + L" Zorbit.nuv",
         plain / "nuvw.exe", {}},
        {"launcher, no splash", plain / "Zorbit.exe", wide(plain / "Zorbit.exe"),
         plain / "nuvw.exe", {}},
        {"launcher, splash", splash / "Zorbit.exe", wide(splash / "Zorbit.exe"),
         splash / "nuvw.exe", {}},
    };

    // One round of each first, so that what Wine starts once is not counted.
    for (auto& s : subjects)
        start_delay(s.program, s.command_line, s.vm);
    for (int round = 0; round < rounds; ++round) {
        for (auto& s : subjects) {
            double delay = start_delay(s.program, s.command_line, s.vm);
            if (delay < 0) {
                std::fprintf(stderr, "bench: %s failed\n", s.name);
                return 1;
            }
            s.delays.push_back(delay);
        }
    }

    std::printf("Time from process start to VM start, %d rounds (ms)\n", rounds);
    std::printf("%-22s %8s %8s %8s %8s %8s\n", "", "median", "mean", "min", "max", "ratio");
    figures direct = summary(subjects[0].delays);
    for (auto& s : subjects) {
        figures f = summary(s.delays);
        std::printf("%-22s %8.1f %8.1f %8.1f %8.1f %8.2f\n", s.name, f.median, f.mean, f.low,
                    f.high, f.median / direct.median);
    }
    std::printf("ratio: median against the VM started directly\n");
    return 0;
}
