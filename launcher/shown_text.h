// Texts of a launcher copy as nuv-tailor prints them.
#pragma once

#include <string>

// In double quotes, with quotes, backslashes, line breaks, tabs and bytes
// outside printable ASCII escaped: one line, whatever the text holds.
std::string shown(const std::string& text);

// The same for UTF-16 text, characters outside printable ASCII as \uXXXX.
std::string shown(const std::wstring& text);
