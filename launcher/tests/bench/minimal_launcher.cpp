// The least a launcher does, for the launcher's start-up benchmark: starts
// nuvw.exe beside it with the line the launcher gives it (tl_zorbit's, no
// arguments) and waits for it.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 90;
    std::wstring vm(self, length);
    vm = vm.substr(0, vm.find_last_of(L'\\') + 1) + L"nuvw.exe";
    std::wstring line = vm + L" Zorbit.nuv";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(vm.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &started))
        return 91;
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return int(code);
}
