// The library's one door to the local file system: one wrapper per Win32
// call. Paths are UTF-8 text; the wide function is called first and the
// ANSI one only when the wide one is a stub (ERROR_CALL_NOT_IMPLEMENTED).
// Each wrapper returns what the Win32 function returns and leaves the
// failing call's error code for GetLastError. A path holding U+0000 (C0 80)
// names nothing: the wrapper fails with ERROR_INVALID_NAME and calls nothing.
#pragma once
#include <cstdint>
#include <windows.h>

#include "core/tbuffer.h"
#include "core/text_view.h"

// Opens with no security attributes and no template; the handle is never
// inherited by child processes.
HANDLE fs_create_file(text_view path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
// The first entry matching the pattern, always as a wide record.
HANDLE fs_find_first_file(text_view pattern, WIN32_FIND_DATAW* data);
DWORD fs_get_file_attributes(text_view path);
BOOL fs_delete_file(text_view path);
BOOL fs_remove_directory(text_view path);
BOOL fs_move_file(text_view from, text_view to);
BOOL fs_create_directory(text_view path);
// Appends the full path to out; appends nothing on failure (returns 0).
// Returns the length the system gave, in UTF-16 units.
DWORD fs_get_full_path_name(text_view path, tutf_buffer& out);
// Each out value may be null. Makes critical-error dialogs impossible first.
BOOL fs_get_disk_free_space_ex(text_view path, ULARGE_INTEGER* free_to_caller, ULARGE_INTEGER* total,
                               ULARGE_INTEGER* total_free);
// Appends the volume name and the file-system name.
BOOL fs_get_volume_information(text_view root, tutf_buffer& volume_name, tutf_buffer& file_system);
UINT fs_get_drive_type(text_view root);
// Appends the drive roots joined by "|". Returns the system's length, 0 on failure.
DWORD fs_get_logical_drive_strings(tutf_buffer& out);
// Appends the current directory; 0 on failure (nothing appended).
DWORD fs_get_current_directory(tutf_buffer& out);

// The next entry of a find begun by fs_find_first_file, as a wide record.
BOOL fs_find_next_file(HANDLE find, WIN32_FIND_DATAW* data);
// The local time zone's rules, with which listings give local file times.
DWORD WINAPI fs_get_time_zone_information(TIME_ZONE_INFORMATION* zone);
BOOL fs_set_file_attributes(text_view path, DWORD attributes);

// Adds SEM_FAILCRITICALERRORS to the process's error mode, keeping the rest.
void fs_fail_critical_errors();

// Joins a double-NUL-terminated list of wide texts with "|" into out.
bool fs_join_multi_string(const wchar_t* list, size_t units, tutf_buffer& out);

// The Win32 functions the wrappers call; tests put in stand-ins to follow
// the choice between wide and ANSI calls.
struct fs_api {
    decltype(&CreateFileW) create_file_w;
    decltype(&CreateFileA) create_file_a;
    decltype(&FindFirstFileW) find_first_file_w;
    decltype(&FindFirstFileA) find_first_file_a;
    decltype(&GetFileAttributesW) get_file_attributes_w;
    decltype(&GetFileAttributesA) get_file_attributes_a;
    decltype(&DeleteFileW) delete_file_w;
    decltype(&DeleteFileA) delete_file_a;
    decltype(&RemoveDirectoryW) remove_directory_w;
    decltype(&RemoveDirectoryA) remove_directory_a;
    decltype(&MoveFileW) move_file_w;
    decltype(&MoveFileA) move_file_a;
    decltype(&CreateDirectoryW) create_directory_w;
    decltype(&CreateDirectoryA) create_directory_a;
    decltype(&GetFullPathNameW) get_full_path_name_w;
    decltype(&GetFullPathNameA) get_full_path_name_a;
    decltype(&GetDiskFreeSpaceExW) get_disk_free_space_ex_w;
    decltype(&GetDiskFreeSpaceExA) get_disk_free_space_ex_a;
    decltype(&GetVolumeInformationW) get_volume_information_w;
    decltype(&GetVolumeInformationA) get_volume_information_a;
    decltype(&GetDriveTypeW) get_drive_type_w;
    decltype(&GetDriveTypeA) get_drive_type_a;
    decltype(&GetLogicalDriveStringsW) get_logical_drive_strings_w;
    decltype(&GetLogicalDriveStringsA) get_logical_drive_strings_a;
    decltype(&GetCurrentDirectoryW) get_current_directory_w;
    decltype(&GetCurrentDirectoryA) get_current_directory_a;
    decltype(&FindNextFileW) find_next_file_w;
    decltype(&FindNextFileA) find_next_file_a;
    decltype(&SetFileAttributesW) set_file_attributes_w;
    decltype(&SetFileAttributesA) set_file_attributes_a;
    decltype(&GetTimeZoneInformation) get_time_zone_information;
};
// The real functions.
const fs_api& fs_system_api();
// Replaces the table (null: the real functions) and returns the previous
// one. For tests only; not safe while other threads call the wrappers.
const fs_api* fs_use_api(const fs_api* api);
