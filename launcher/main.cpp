/*
 * Enters launcher_main as a console or a GUI program, chosen when the launcher is built.
 */
#include <windows.h>

#include "win32_launcher.h"

#ifdef NUV_CONSOLE_LAUNCHER
int main()
{
    return launcher_main(GetModuleHandleW(nullptr), launcher_kind::console);
}
#else
int WINAPI WinMain(HINSTANCE module, HINSTANCE, LPSTR, int)
{
    return launcher_main(module, launcher_kind::gui);
}
#endif
