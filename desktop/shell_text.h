// The text rules of the shell services: shortcut file names, default working
// directories, hotkey texts, shortcut options and special-folder numbers.
#pragma once
#include <cstdint>

#include "core/tbuffer.h"
#include "core/text_view.h"
#include "core/thashtable.h"

// Where ".lnk" goes into a shortcut file name (before a closing double
// quote), or -1 when the name already ends in ".lnk" in any case.
int32_t lnk_insert_position(const wchar_t* name, uint32_t n);

// The shortcut file name with ".lnk" made sure of; false when out of memory.
bool shortcut_file_name(const wchar_t* name, uint32_t n, twchar_buffer& out);

// The target up to its last '/' or '\', the whole target when it has
// neither, with a double quote added when the target ends in one. False
// when out of memory.
bool default_working_directory(const wchar_t* target, uint32_t n, twchar_buffer& out);

// The hotkey word of a text such as "CA-F5": modifier letters (S shift,
// C control, A alt, E extended; others ignored) before the first '-', then
// F1 to F24. -1 when the key part is not of that form.
int32_t parse_hotkey(text_view text);

// Options of a shortcut: key=value items separated by '|' when the text
// holds an '=', otherwise the whole text as "description". False when out
// of memory.
bool read_shortcut_options(text_view options, tproperty_list& list);

// The CSIDL of a folder number (low 31 bits: 2, 11, 16 or 22; bit 31: the
// all-users folder), or -1 for any other number.
int32_t special_folder_csidl(int32_t folder);
