// The entry points of rapi.dll that the library uses, with the device's own
// records: one list, so the table that calls them and the emulated device
// of the tests agree on every signature.
#pragma once
#include <windows.h>

// One file as the device describes it.
struct ce_find_data {
    // The device library writes these records itself and CeFindAllFiles returns an array of them,
    // so the order and width of the members are fixed: each record takes 560 bytes. The directory
    // bit here decides whether a listing takes the entry.
    DWORD dwFileAttributes;
    // Not among the fields find_all_flags asks for, so code that handles a listing must not count
    // on it.
    FILETIME ftCreationTime;
    // Not requested for a listing either.
    FILETIME ftLastAccessTime;
    // In UTC, counted in units of 100 nanoseconds from 1601 as in every FILETIME.
    // device_time_millis turns it into a Java time.
    FILETIME ftLastWriteTime;
    // Upper 32 bits of the size, 0 for a file below 4 GiB. It has a request flag of its own,
    // faf_size_high, apart from the one for the lower half.
    DWORD nFileSizeHigh;
    // Lower 32 bits, unsigned. A file of 5368709120 bytes has 1 in the upper half and 1073741824
    // here, so neither half may be used as the size by itself.
    DWORD nFileSizeLow;
    // One member where the desktop's WIN32_FIND_DATAW has two reserved ones. The name therefore
    // starts at byte 40 and not 44, and the two structures cannot stand in for each other.
    DWORD dwOID;
    // Holds 260 units and ends the record; the desktop structure's short name has no counterpart
    // here. Readers bound the length by MAX_PATH and do not rely on a terminator.
    WCHAR cFileName[MAX_PATH];
};

// The device's operating-system version.
struct ce_os_version_info {
    // By the Windows convention for version records the caller sets this to the structure's size,
    // 276 bytes, before calling CeGetVersionEx.
    DWORD dwOSVersionInfoSize;
    // Compared before the minor number, which counts only between equal major numbers.
    DWORD dwMajorVersion;
    // A whole number and not a decimal fraction: 5.10 is later than 5.9.
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    // Windows CE has its own value, VER_PLATFORM_WIN32_CE, which is 3 and so differs from the
    // desktop's 2.
    DWORD dwPlatformId;
    // Room for 127 characters and the terminator; the text may be empty.
    WCHAR szCSDVersion[128];
};

// Every entry point the library uses, in the order they are looked up. Text
// is UTF-16; registry calls return a Win32 status (0 is success).
#define NUV_RAPI_ENTRIES(X)                                                                        \
    X(CeRegSetValueEx, LONG, (HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, \
                              DWORD size))                                                         \
    X(CeRegDeleteKey, LONG, (HKEY key, LPCWSTR name))                                              \
    X(CeRegDeleteValue, LONG, (HKEY key, LPCWSTR name))                                            \
    X(CeRegCloseKey, LONG, (HKEY key))                                                             \
    X(CeRegCreateKeyEx, LONG, (HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR key_class,        \
                               DWORD options, REGSAM access, LPSECURITY_ATTRIBUTES security,       \
                               PHKEY result, LPDWORD disposition))                                 \
    X(CeRegEnumKeyEx, LONG, (HKEY key, DWORD index, LPWSTR name, LPDWORD name_length,              \
                             LPDWORD reserved, LPWSTR key_class, LPDWORD class_length,             \
                             PFILETIME last_write))                                                \
    X(CeRegEnumValue, LONG, (HKEY key, DWORD index, LPWSTR name, LPDWORD name_length,              \
                             LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD data_size))      \
    X(CeRegQueryInfoKey, LONG, (HKEY key, LPWSTR key_class, LPDWORD class_length, LPDWORD reserved, \
                                LPDWORD sub_keys, LPDWORD max_sub_key_length,                      \
                                LPDWORD max_class_length, LPDWORD values,                          \
                                LPDWORD max_value_name_length, LPDWORD max_value_length,           \
                                LPDWORD security_descriptor, PFILETIME last_write))                \
    X(CeRegOpenKeyEx, LONG, (HKEY key, LPCWSTR sub_key, DWORD options, REGSAM access, PHKEY result)) \
    X(CeRegQueryValueEx, LONG, (HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type,            \
                                LPBYTE data, LPDWORD data_size))                                   \
    X(CeRapiInit, HRESULT, (void))                                                                 \
    X(CeRapiUninit, HRESULT, (void))                                                               \
    X(CeCreateProcess, BOOL, (LPCWSTR application, LPCWSTR command_line,                           \
                              LPSECURITY_ATTRIBUTES process_security,                              \
                              LPSECURITY_ATTRIBUTES thread_security, BOOL inherit_handles,         \
                              DWORD flags, LPVOID environment, LPWSTR current_directory,           \
                              LPSTARTUPINFOW startup, LPPROCESS_INFORMATION process))              \
    X(CeGetSystemInfo, void, (LPSYSTEM_INFO info))                                                 \
    X(CeGetVersionEx, BOOL, (ce_os_version_info* info))                                            \
    X(CeGetSpecialFolderPath, int, (int folder, DWORD length, LPWSTR path))                        \
    X(CeGetFileAttributes, DWORD, (LPCWSTR path))                                                  \
    X(CeGetLastError, DWORD, (void))                                                               \
    X(CeSHCreateShortcut, DWORD, (LPWSTR shortcut, LPWSTR target))                                 \
    X(CeFindFirstFile, HANDLE, (LPCWSTR path, ce_find_data* data))                                 \
    X(CeFindClose, BOOL, (HANDLE find))                                                            \
    X(CeFindAllFiles, BOOL, (LPCWSTR path, DWORD flags, LPDWORD count, ce_find_data** data))       \
    X(CeRapiFreeBuffer, HRESULT, (LPVOID buffer))                                                  \
    X(CeCreateDirectory, BOOL, (LPCWSTR path, LPSECURITY_ATTRIBUTES security))                     \
    X(CeDeleteFile, BOOL, (LPCWSTR path))                                                          \
    X(CeRemoveDirectory, BOOL, (LPCWSTR path))                                                     \
    X(CeMoveFile, BOOL, (LPCWSTR from, LPCWSTR to))                                                \
    X(CeSetFileAttributes, BOOL, (LPCWSTR path, DWORD attributes))                                 \
    X(CeSetFileTime, BOOL, (HANDLE file, const FILETIME* created, const FILETIME* accessed,        \
                            const FILETIME* written))                                              \
    X(CeCreateFile, HANDLE, (LPCWSTR path, DWORD access, DWORD share,                              \
                             LPSECURITY_ATTRIBUTES security, DWORD creation, DWORD flags,          \
                             HANDLE template_file))                                                \
    X(CeCloseHandle, BOOL, (HANDLE file))                                                          \
    X(CeSetEndOfFile, BOOL, (HANDLE file))                                                         \
    X(CeGetFileSize, DWORD, (HANDLE file, LPDWORD high))                                           \
    X(CeSetFilePointer, DWORD, (HANDLE file, LONG distance, PLONG distance_high, DWORD method))    \
    X(CeReadFile, BOOL, (HANDLE file, LPVOID buffer, DWORD size, LPDWORD done,                     \
                         LPOVERLAPPED overlapped))                                                 \
    X(CeWriteFile, BOOL, (HANDLE file, LPCVOID buffer, DWORD size, LPDWORD done,                   \
                          LPOVERLAPPED overlapped))

// The function types, <entry>_fn.
#define NUV_RAPI_TYPEDEF(name, result, parameters) typedef result(WINAPI* name##_fn) parameters;
// Makes one pointer type per entry, for example CeFindClose_fn for a function taking a HANDLE and
// returning BOOL. The types must exist before rapi_function_table, whose members are declared with
// them. WINAPI matters on 32-bit x86, where a wrong calling convention upsets the stack. The table
// is filled through FARPROC casts, so the compiler cannot notice a signature in the list that
// differs from the library's. A new entry in the list also becomes a required one: look_up_entries
// reports failure when the library lacks it, and the library then counts as not loaded.
NUV_RAPI_ENTRIES(NUV_RAPI_TYPEDEF)
#undef NUV_RAPI_TYPEDEF
