// The VM options a user can edit beside a copy (<base name>.vmoptions), and
// the variables in them and in JavaVMParameters. Pure text work over UTF-16.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The largest options file read, a byte-order mark included.
constexpr size_t vm_options_size_limit = 65536;

// Strict UTF-8 (no overlong forms, surrogates or values past U+10FFFF) as
// UTF-16; false, with text unspecified, when the bytes are not UTF-8.
bool strict_utf8_to_wide(const std::string& bytes, std::wstring* text);

// The file's text: UTF-16 after its byte-order mark (FF FE or FE FF); UTF-8
// without its byte-order mark when the bytes are UTF-8 as a whole; else the
// ANSI code page.
std::wstring vm_options_text(const std::string& bytes);

// The options of the file's text in order: one a line (LF or CRLF), spaces
// and tabs around it dropped; empty lines and lines starting with # skipped.
std::vector<std::wstring> vm_option_lines(const std::wstring& text);

// One option as a single argument of the VM's C runtime (CommandLineToArgvW's
// rules): unchanged unless it holds a space, a tab or a double quote; then in
// double quotes, its quotes and the backslashes before them escaped.
std::wstring quoted_vm_option(const std::wstring& option);

// What the variables name: the copy's folder (no trailing backslash), its
// full path, and the environment (names as written; the lookup matches
// without regard to case, as Windows does).
struct variable_values {
    std::wstring exe_dir;
    std::wstring exe_file;
    std::function<bool(const std::wstring& name, std::wstring* value)> environment;
};

// text with %EXEDIR%, %EXEFILE% and %NAME% of a set variable replaced,
// %% made one %. A %NAME% naming nothing set stays as written, its name added
// to unset; a % that opens no name stays as written.
std::wstring expand_variables(const std::wstring& text, const variable_values& values,
                              std::vector<std::wstring>* unset);

class launch_system;
struct launcher_path_parts;

struct vm_option {
    std::wstring given, expanded;
};

// The options file looked for and what became of it.
struct vm_options_outcome {
    std::wstring file;
    bool read = false;  // false: missing, ignored, or not used (native VM)
    std::vector<vm_option> options;
    std::vector<std::string> warnings;  // UTF-8, as told
};

// <directory>\<base name>.vmoptions beside the launcher.
std::wstring vm_options_file(const launcher_path_parts& parts);

// What the Java command line holds between the class path and " Nuv ":
// JavaVMParameters with its variables expanded as text, then each option of
// the options file, expanded and quoted, after one space. Tells the system
// the file, whether it was read (or why not), each option as given and as
// expanded, and the warnings, and hands it the outcome.
std::wstring java_vm_options(launch_system& system, const std::wstring& launcher_path,
                             const launcher_path_parts& parts, const std::wstring& params);

// On the native route: the file is not used, and the system is told so.
void native_vm_options(launch_system& system, const launcher_path_parts& parts);
