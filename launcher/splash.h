// The splash screen shown while the VM starts.
#pragma once

#include <windows.h>

// Shows the configured splash bitmap on a thread of its own. Returns once the
// window has painted, after at most 3000 ms, or at once without a splash.
void showSplash(HINSTANCE module);
