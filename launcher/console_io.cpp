#include "console_io.h"

#include "text_codes.h"

namespace {

BOOL WINAPI keep_running(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

bool is_console(HANDLE handle)
{
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

void write_text(HANDLE handle, const std::string& text)
{
    if (!handle || handle == INVALID_HANDLE_VALUE || text.empty())
        return;
    DWORD written = 0;
    if (is_console(handle)) {
        std::wstring wide = utf8_to_wide(text);
        WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr);
        return;
    }
    WriteFile(handle, text.data(), DWORD(text.size()), &written, nullptr);
}

vm_std_handles own_std_handles()
{
    vm_std_handles handles;
    handles.input = GetStdHandle(STD_INPUT_HANDLE);
    handles.output = GetStdHandle(STD_OUTPUT_HANDLE);
    handles.error = GetStdHandle(STD_ERROR_HANDLE);
    return handles;
}

void outlive_console_interrupts() { SetConsoleCtrlHandler(keep_running, TRUE); }
