/*
 * Picks the splash for a screen by walking the CONFIG table in order. Each SplashScreen value is
 * parsed into a size and a name and weighed against the choice so far, so of two equal sizes the
 * earlier stays.
 */
#include "splash_choice.h"

#include <climits>

namespace {

int parse_digits(const std::string& text, size_t& pos)
{
    long long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        // Clamping at each digit keeps value * 10 + 9 within a long long, however many digits
        // follow.
        if (value > INT_MAX)
            value = INT_MAX;
        ++pos;
    }
    return int(value);
}

} // namespace

splash_entry parse_splash_entry(const std::string& value)
{
    splash_entry entry;
    size_t pos = 0;
    entry.width = parse_digits(value, pos);
    while (pos < value.size() && value[pos] == 'x')
        ++pos;
    entry.height = parse_digits(value, pos);
    while (pos < value.size() && value[pos] == ';')
        ++pos;
    entry.name = value.substr(pos);
    return entry;
}

std::optional<splash_entry> choose_splash(const config_table& config, int screen_width, int screen_height)
{
    std::optional<splash_entry> choice;
    for (size_t i = 0; i < config.keys.size() && i < config.values.size(); ++i) {
        if (config.keys[i] != "SplashScreen")
            continue;
        splash_entry entry = parse_splash_entry(config.values[i]);
        // Taken without the fit test, so a screen too small for it still gets an entry.
        if (!choice) {
            choice = entry;
            continue;
        }
        bool fits = entry.width <= screen_width && entry.height <= screen_height;
        // One longer side is enough: on 1024x768, 640x700 replaces 800x600.
        bool bigger = entry.width > choice->width || entry.height > choice->height;
        if (fits && bigger)
            choice = entry;
    }
    return choice;
}
