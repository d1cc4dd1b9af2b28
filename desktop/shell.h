// Shell services through the wide shell calls: run or open a file, make a
// shortcut, find a special folder, announce a change.
#pragma once
#include <cstdint>

#include "core/tbuffer.h"
#include "core/terror.h"
#include "core/text_view.h"
#include "core/thashtable.h"

class win32_process;

// ShellExecuteEx of the file with verb, parameters and directory (null views
// give null pointers). On success the process the shell started, if any, goes
// to *process as a new process object when process is given (else its
// handle is closed); *process stays null when the shell started none. On
// failure *error (when given) gets the system's text for the error; a text
// holding U+0000 fails so (ERROR_INVALID_NAME) without calling the shell.
bool shellExecute(text_view file, text_view verb, text_view parameters, text_view directory,
                  win32_process** process, terror** error);

// Saves a shell link to target (arguments: null for none) as the shortcut
// file, ".lnk" made sure of unless bit 0 of flags is set; options as
// read_shortcut_options gives them. 0, or -1 with *error (when given), also
// without saving anything when a text (target, arguments, file, description
// or working directory) holds U+0000.
int32_t createShellLink(text_view target, text_view arguments, text_view shortcut_file,
                        tproperty_list& options, int32_t flags, terror** error);

// The path of a special folder (folder numbers as special_folder_csidl
// takes them); false for an unknown number or a folder the system cannot give.
bool special_folder_path(int32_t folder, twchar_buffer& path);

// SHChangeNotify: code 1 file associations changed, code 2 the directory's
// contents changed (path may be null); other codes do nothing.
void notify_shell_change(int32_t code, const wchar_t* path);
