// The splash screen shown while the VM starts.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "config.h"
#include "splash_bitmap.h"
#include "splash_choice.h"

// Shows the configured splash bitmap on a thread of its own. Returns once the
// window has painted, after at most 3000 ms, or at once without a splash.
void showSplash(HINSTANCE module);

// What a module's CONFIG and bitmaps give on a screen of that size.
struct splash_plan {
    std::optional<splash_entry> entry;  // none: no SplashScreen entry
    const uint8_t* data = nullptr;      // the chosen bitmap; null when the copy lacks it
    size_t size = 0;
    bmp_fault fault = bmp_fault::none;  // of the bitmap found
    bmp_layout layout;
    bool shown() const { return data && fault == bmp_fault::none; }
};
splash_plan plan_splash(HMODULE module, const config_table& config, int screen_width, int screen_height);
