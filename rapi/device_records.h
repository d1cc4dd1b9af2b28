// Flag values of the device library that the listing and attribute calls use.
#pragma once
#include <windows.h>

#include "rapi/rapi_entries.h"

// What CeFindAllFiles is asked to fill and filter.
enum : DWORD {
    faf_attributes = 0x01,
    faf_lastwrite_time = 0x08,
    faf_size_high = 0x10,
    faf_size_low = 0x20,
    faf_name = 0x80,
    faf_attrib_children = 0x1000,
    faf_attrib_no_hidden = 0x2000,
    faf_folders_only = 0x4000,
};

// Device file attributes that have no desktop name.
enum : DWORD {
    ce_attribute_inrom = 0x40,
    ce_attribute_rommodule = 0x2000,
};
