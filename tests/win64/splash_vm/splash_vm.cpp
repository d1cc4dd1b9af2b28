// Stands in for the VM a launcher starts, for tests of the splash's removal
// from the application. At its start it writes "<its path>.log" with the
// line "splash 1" when a window of class "NUV_SPLASH" is up (else
// "splash 0"); then it runs until "<its path>.stop" exists (at most 60 s)
// and exits with 5.
#include <windows.h>

#include <cstdio>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 90;
    std::string log = std::string(self) + ".log";
    std::string stop = std::string(self) + ".stop";
    bool splash = FindWindowA("NUV_SPLASH", nullptr) != nullptr;
    std::string temp = log + ".part";
    if (FILE* out = std::fopen(temp.c_str(), "wb")) {
        std::fprintf(out, "splash %d\n", splash ? 1 : 0);
        std::fclose(out);
        MoveFileExA(temp.c_str(), log.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    for (DWORD start = GetTickCount(); GetTickCount() - start < 60000; Sleep(50))
        if (GetFileAttributesA(stop.c_str()) != INVALID_FILE_ATTRIBUTES)
            break;
    return 5;
}
