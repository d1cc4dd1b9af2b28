// The launcher's one pass, from its own command line and resources to the
// VM's exit code, and the pieces of it that nuv-tailor explain runs on a copy.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "command_line.h"
#include "config.h"
#include "launch.h"

int launcher_main(HINSTANCE module);

// The system as the launcher reads it: files and the registry of its view.
bool win32_is_file(const std::string& path);
bool win32_read_registry(registry_root root, const std::string& key, const char* value, std::string* text);
int win32_program_bits(const std::string& path);
bool win32_environment(const char* name, std::string* value);

// The launch-line resource of a module: "CommandLine", else "LaunchLine";
// null when it has neither. bytes and size give its contents.
const char* find_launch_line(HMODULE module, const char** bytes, size_t* size);

// The wide line: the user's text merged into the module's launch line.
wide_text merged_line(HMODULE module, const wchar_t* user_text);

// The module's CONFIG; none when the resource is missing.
std::optional<config_table> module_config(HMODULE module);

// The launcher's own path; false when it is unknown (or cut short by the buffer).
bool launcher_path(HMODULE module, std::string* path);
