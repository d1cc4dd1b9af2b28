// A child started through the shell and waited for through processOp,
// against ShellExecuteEx and WaitForSingleObject on the same program.
// Rounds alternate between the two so that both see the same machine.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "core/bench/bench_timing.h"
#include "desktop/shell.h"
#include "files/process_op.h"
#include "files/tprocess.h"

namespace {

std::wstring widen(const char* s)
{
    return std::wstring(s, s + strlen(s));
}

const char* const child = NUV_PROCESS_CHILD;
const wchar_t* const child_parameters = L"0 0";

void raw_start_and_wait()
{
    static const std::wstring file = widen(child);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.lpParameters = child_parameters;
    info.nShow = SW_SHOW;
    if (!ShellExecuteExW(&info) || !info.hProcess) {
        std::printf("ShellExecuteExW failed: %lu\n", GetLastError());
        ExitProcess(1);
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    sink += code;
    CloseHandle(info.hProcess);
}

void ours_start_and_wait()
{
    win32_process* process = nullptr;
    terror* error = nullptr;
    if (!shellExecute(child, text_view(), "0 0", text_view(), &process, &error) || !process) {
        std::printf("shellExecute failed\n");
        ExitProcess(1);
    }
    native_handle h = native_handle_of(process);
    sink += static_cast<uint64_t>(process_op(h, 1).result);
    process_op(h, -1);
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 8;
    const int per_round = 5;
    raw_start_and_wait(); // first starts pay for loading
    ours_start_and_wait();
    double best_raw = 1e300, best_ours = 1e300;
    for (int r = 0; r < rounds; ++r) {
        double start = now_ns();
        for (int i = 0; i < per_round; ++i)
            raw_start_and_wait();
        double raw = (now_ns() - start) / per_round;
        start = now_ns();
        for (int i = 0; i < per_round; ++i)
            ours_start_and_wait();
        double ours = (now_ns() - start) / per_round;
        if (raw < best_raw)
            best_raw = raw;
        if (ours < best_ours)
            best_ours = ours;
    }
    report("child started, waited for (processOp)", best_ours, best_raw);
    return 0;
}
