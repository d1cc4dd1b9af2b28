#include "config.h"

#include <windows.h>

#include <optional>

#include "resources.h"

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
