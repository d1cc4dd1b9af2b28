// The launcher's own resources as a module holds them: the launch line and
// the CONFIG, 8-bit text stored byte for byte.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>

#include "config.h"

// The launch-line resource of a module: "CommandLine", else "LaunchLine";
// null when it has neither. bytes and size give its contents.
const char* find_launch_line(HMODULE module, const char** bytes, size_t* size);

// The module's CONFIG; none when the resource is missing.
std::optional<config_table> module_config(HMODULE module);
