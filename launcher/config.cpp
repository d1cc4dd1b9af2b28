/*
 * Reads the launcher's CONFIG resource once per process, lets parse_config copy it into a table,
 * and answers key lookups from that table.
 */
#include "config.h"

#include <windows.h>

#include <optional>

#include "win32_launcher.h"

std::optional<config_table> module_config(HMODULE module)
{
    HRSRC found = FindResourceA(module, "CONFIG", "Text");
    if (!found)
        return std::nullopt;
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return std::nullopt;
    // Resource data need not end in a 0, so its size bounds the parse.
    return parse_config(static_cast<const char*>(bytes), SizeofResource(module, found));
}

const config_table* launcher_config()
{
    // Made once, on first use, whichever thread asks first.
    static const std::optional<config_table> table = module_config(GetModuleHandleA(nullptr));
    // A missing resource is remembered too, so later calls do not search again.
    return table ? &*table : nullptr;
}

const char* config_value(const char* key, const char* default_value)
{
    return config_value(launcher_config(), key, default_value);
}
