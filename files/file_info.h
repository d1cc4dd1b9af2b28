// What a path's attributes say, as the framework's info flags.
#pragma once
#include <windows.h>

#include <cstdint>

constexpr uint32_t info_exists = 0x01;
constexpr uint32_t info_directory = 0x02;
constexpr uint32_t info_file = 0x04;
constexpr uint32_t info_read_only = 0x08;
constexpr uint32_t info_hidden = 0x10;
constexpr uint32_t info_symbolic_link = 0x20;

// Info flags of a path with these attributes; INVALID_FILE_ATTRIBUTES gives 0.
uint32_t info_flags_of(DWORD attributes);
