// Which splash bitmap a copy of the launcher shows: its SplashScreen entries
// ("640x480;SMALL") against the size of the screen. Pure.
#pragma once

#include <optional>
#include <string>

#include "config.h"

struct splash_entry {
    int width = 0;
    int height = 0;
    std::string name;  // resource name of type "SplashScreen"
};

// Leading digits are the width, a run of 'x' is skipped, then digits for the
// height, a run of ';' is skipped, and the rest is the name. Numbers too big
// for an int stop at INT_MAX.
splash_entry parse_splash_entry(const std::string& value);

// The first SplashScreen entry, replaced by each later one that fits the
// screen and is wider or taller than the one chosen so far. None without
// SplashScreen entries.
std::optional<splash_entry> choose_splash(const config_table& config, int screen_width, int screen_height);
