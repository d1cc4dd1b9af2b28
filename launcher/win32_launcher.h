// The launcher's one pass, from its own command line and resources to the
// VM's exit code.
#pragma once

#include <windows.h>

int launcher_main(HINSTANCE module);
