/*
 * Looks up the launcher's text resources by name and hands out their bytes or the parsed table.
 */
#include "resources.h"

const char* find_launch_line(HMODULE module, const char** bytes, size_t* size)
{
    // CommandLine wins when both exist. One that is found but does not load ends the search with
    // null; LaunchLine is not tried.
    for (const char* name : {"CommandLine", "LaunchLine"}) {
        HRSRC found = FindResourceA(module, name, "Text");
        if (!found)
            continue;
        HGLOBAL loaded = LoadResource(module, found);
        const void* data = loaded ? LockResource(loaded) : nullptr;
        if (!data)
            return nullptr;
        *bytes = static_cast<const char*>(data);
        *size = SizeofResource(module, found);
        return name;
    }
    return nullptr;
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
    // A resource need not end in a zero byte, so its size goes along.
    return parse_config(static_cast<const char*>(bytes), SizeofResource(module, found));
}
