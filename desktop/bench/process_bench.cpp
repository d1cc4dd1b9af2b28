// A child started through the shell and waited for through processOp,
// against ShellExecuteEx and WaitForSingleObject on the same program.
// For tools/bench's table.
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

int main()
{
    // A start and wait takes 100 to 500 ms on a loaded machine: rounds of
    // a second hold a few of them.
    compare_calls({"child started and waited for (processOp)", "ShellExecuteExW + WaitForSingleObject",
                   bench_kind::cost, "<= 1.1", 1000},
                  ours_start_and_wait, raw_start_and_wait);
    return 0;
}
