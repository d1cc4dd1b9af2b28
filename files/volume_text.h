// The texts that describe drives and volumes to Java.
#pragma once
#include <windows.h>

#include <cstdint>

#include "core/tbuffer.h"
#include "core/text_view.h"

// What the volume calls learned; a group is written only when its call succeeded.
struct volume_facts {
    bool has_names = false;
    text_view name;
    text_view file_system;
    bool has_space = false;
    int64_t total_bytes = 0;
    int64_t free_bytes = 0;
};

// name=..|filesystem=..|total-bytes=..|free-bytes=.. (the groups present);
// false when out of memory.
bool append_volume_text(tutf_buffer& out, const volume_facts& facts);

// Volume flags for a drive type: removable 1, CD-ROM 2, remote 4, RAM disk 8, fixed 16.
int32_t volume_flags_of(UINT drive_type);
