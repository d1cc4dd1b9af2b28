// Path texts of the local file object: the last separator's normal form,
// joining a parent and a name, and the questions asked of a path's text
// alone. Forward and backward slashes are both separators.
#pragma once
#include <cstdint>

#include "core/tbuffer.h"
#include "core/text_view.h"

// Turns a trailing backslash into a slash, then drops a trailing slash
// unless a colon stands before it (so C:\dir\ becomes C:\dir, C:\ becomes
// C:/ and stays a root); texts of one byte or less are left alone.
void normalise_last_separator(tutf_buffer& path);

// Appends parent, normalised, then "/" unless it ends in a separator, then
// name unchanged. False when out of memory.
bool append_joined_path(tutf_buffer& out, text_view parent, text_view name);

// Whether the text after the path's last "." (which must not be its last
// byte) is EXE or COM, ASCII letters in any case.
bool has_executable_extension(text_view path);

// Whether the last component of the path (after its last separator or
// drive colon) holds a wildcard: a find on such a path would report some
// other file.
bool last_component_has_wildcard(text_view path);

// Every backslash becomes a slash.
void use_forward_slashes(tutf_buffer& path);
