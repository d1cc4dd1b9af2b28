// The application's command line: the user's arguments merged into the
// launch line, split and rebuilt, all in UTF-16. Pure text work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// A growable vector of 16-bit characters; starts with room for 256 and
// doubles, or grows to the needed count when doubling is not enough.
class wide_text {
public:
    wide_text();
    void append(const wchar_t* text, size_t count);
    void append(const std::wstring& text) { append(text.data(), text.size()); }
    void append(wchar_t c) { append(&c, 1); }
    const wchar_t* items() const { return items_.c_str(); }
    int32_t count() const { return static_cast<int32_t>(items_.size()); }
    int32_t capacity() const { return capacity_; }
    const std::wstring& str() const { return items_; }

private:
    std::wstring items_;
    int32_t capacity_;
};

// One argument found by next_arg_token.
struct arg_token {
    const wchar_t* start = nullptr;  // the argument's text, after an outer quote
    const wchar_t* next = nullptr;   // where the scan resumes
    int32_t length = 0;              // UTF-16 units, without the outer quotes
    wchar_t quote = 0;               // the outer quote character, or 0
};

// The user's text: the command line after the program name and the spaces
// that follow it.
const wchar_t* skip_program_name(const wchar_t* command_line);

// The first line of a launch-line resource, decoded with the ANSI code page
// (as CreateProcessA decoded the 8-bit line before).
wide_text widen_launch_line(const char* bytes, size_t size);

// The wide line: the user's option section ("-+ ... --"), the launch line,
// then the user's other arguments. Without a launch line (null), a copy of
// the user's text.
wide_text merge_command_line(const wchar_t* user_text, const wide_text* launch_line);

// Finds the argument that begins at or after from. False at the end of the text.
bool next_arg_token(const wchar_t* from, arg_token* token);

// The argument string: the arguments of line separated by single spaces.
// With the launcher's own path known (non-null), an argument naming a ".nuv"
// file that is_file finds beside the launcher becomes that file's full path
// in double quotes.
std::wstring rebuild_arguments(const wchar_t* line, const wchar_t* launcher_path,
                               const std::function<bool(const std::wstring&)>& is_file);

// The path cut after its last backslash or colon: the folder with its
// separator, or empty.
std::wstring folder_prefix(const std::wstring& path);
