#include "config.h"

#include <windows.h>

#include <cstring>
#include <optional>

#include "win32_launcher.h"

config_table parse_config(const char* bytes, size_t size)
{
    const void* nul = std::memchr(bytes, 0, size);
    std::string text(bytes, nul ? static_cast<const char*>(nul) - bytes : size);

    config_table table;
    size_t begin = 0;
    for (;;) {
        size_t end = text.find('|', begin);
        std::string entry = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        size_t eq = entry.find('=');
        table.keys.push_back(entry.substr(0, eq));
        table.values.push_back(eq == std::string::npos ? std::string() : entry.substr(eq + 1));
        ++table.count;
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return table;
}

std::optional<config_table> module_config(HMODULE module)
{
    HRSRC found = FindResourceA(module, "CONFIG", "Text");
    if (!found)
        return std::nullopt;
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return std::nullopt;
    return parse_config(static_cast<const char*>(bytes), SizeofResource(module, found));
}

const config_table* launcher_config()
{
    // Made once, on first use, whichever thread asks first.
    static const std::optional<config_table> table = module_config(GetModuleHandleA(nullptr));
    return table ? &*table : nullptr;
}

const char* config_value(const char* key, const char* default_value)
{
    return config_value(launcher_config(), key, default_value);
}

const char* config_value(const config_table* table, const char* key, const char* default_value)
{
    if (table) {
        for (int i = 0; i < table->count; ++i) {
            if (table->keys[i] == key)
                return table->values[i].c_str();
        }
    }
    return default_value;
}
