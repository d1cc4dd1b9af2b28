// The launcher's text conversions: its 8-bit resources are ANSI code page
// text (as CreateProcessA took them), what it writes is UTF-8, and Windows
// is asked in UTF-16.
#pragma once

#include <string>

// 8-bit text of the ANSI code page, as MultiByteToWideChar(CP_ACP) reads it.
std::wstring ansi_to_wide(const std::string& text);

// UTF-16 units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string wide_to_utf8(const std::wstring& text);

// UTF-8 as UTF-16 units; bytes that are no UTF-8 become U+FFFD.
std::wstring utf8_to_wide(const std::string& text);
