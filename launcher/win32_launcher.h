// The launcher's one pass, from its own command line and resources to the
// VM's exit code, and the pieces of it that nuv-tailor explain runs on a copy.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "config.h"
#include "launch.h"

int launcher_main(HINSTANCE module, launcher_kind kind);

// The system as the launcher reads it: files and the registry of its view.
bool win32_is_file(const std::wstring& path);
bool win32_read_registry(registry_root root, const std::wstring& key, const wchar_t* value, std::wstring* text);
int win32_program_bits(const std::wstring& path);
HKEY win32_root_key(registry_root root);
bool win32_registry_subkeys(registry_root root, const std::wstring& key, std::vector<std::wstring>* names);
// Where path leads with its links followed (GetFinalPathNameByHandleW), in
// the plain drive or UNC form; path itself when it cannot be opened.
std::wstring win32_final_path(const std::wstring& path);
// The box that says what a copy needs: OK, or Yes and No with a download
// page. True for Yes.
bool win32_tell_need(const std::wstring& text, const std::wstring& title, const std::wstring& download_url);
// The page opened by the shell (the user's browser).
void win32_open_page(const std::wstring& url);
bool win32_environment(const wchar_t* name, std::wstring* value);

// The wide line: the user's text merged into the module's launch line.
wide_text merged_line(HMODULE module, const wchar_t* user_text);

// The launcher's own path, of any length; false when it is unknown.
bool launcher_path(HMODULE module, std::wstring* path);
