// Stands in for the launcher around showSplash: shows the splash of its own
// resources, then plays the running VM until told to end. Exit code: the
// milliseconds showSplash took.
//   splash_probe [END_EVENT_NAME]
#include <windows.h>

#include <cstdio>

#include "splash.h"

int main(int argc, char** argv)
{
    HANDLE end = argc > 1 ? CreateEventA(nullptr, TRUE, FALSE, argv[1]) : nullptr;
    DWORD start = GetTickCount();
    showSplash(GetModuleHandleA(nullptr));
    DWORD took = GetTickCount() - start;
    std::printf("showSplash took %lu ms\n", took);
    std::fflush(stdout);
    if (end)
        WaitForSingleObject(end, 60000);
    return int(took);
}
