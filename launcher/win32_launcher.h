// The launcher's one pass, from its own command line and resources to the
// VM's exit code, and the pieces of it that nuv-tailor explain runs on a copy.
#pragma once

#include <windows.h>

#include <string>

#include "command_line.h"
#include "config.h"
#include "launch.h"

int launcher_main(HINSTANCE module, launcher_kind kind);

// The system as the launcher reads it: files and the registry of its view.
bool win32_is_file(const std::wstring& path);
bool win32_read_registry(registry_root root, const std::wstring& key, const wchar_t* value, std::wstring* text);
int win32_program_bits(const std::wstring& path);
bool win32_environment(const wchar_t* name, std::wstring* value);

// The wide line: the user's text merged into the module's launch line.
wide_text merged_line(HMODULE module, const wchar_t* user_text);

// The launcher's own path, of any length; false when it is unknown.
bool launcher_path(HMODULE module, std::wstring* path);
