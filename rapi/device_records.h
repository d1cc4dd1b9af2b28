// Records exchanged with the device library, laid out as it lays them out.
// Shared by the DLL and the emulated device of the tests.
#pragma once
#include <windows.h>

// One file of a device search.
struct ce_find_data {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwOID;
    WCHAR cFileName[MAX_PATH];
};

// The device's operating-system version.
struct ce_os_version_info {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};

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
