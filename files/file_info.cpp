/*
 * Translates Win32 attribute bits into info flags; a path that exists gets exactly one of
 * info_directory and info_file.
 */
#include "files/file_info.h"

uint32_t info_flags_of(DWORD attributes)
{
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 0;
    uint32_t info = info_exists | ((attributes & FILE_ATTRIBUTE_DIRECTORY) ? info_directory : info_file);
    if (attributes & FILE_ATTRIBUTE_READONLY)
        info |= info_read_only;
    if (attributes & FILE_ATTRIBUTE_HIDDEN)
        info |= info_hidden;
    return info;
}
