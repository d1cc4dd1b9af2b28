/*
 * Hands the process to launcher_main, whose result becomes the exit code.
 */
#include <windows.h>

#include "win32_launcher.h"

int WINAPI WinMain(HINSTANCE module, HINSTANCE, LPSTR, int)
{
    return launcher_main(module);
}
