#include "files/fs_calls.h"

#include <cstring>

#include "core/utf.h"

namespace {

const fs_api system_api = {
    CreateFileW, CreateFileA, FindFirstFileW, FindFirstFileA,
    GetFileAttributesW, GetFileAttributesA, DeleteFileW, DeleteFileA,
    RemoveDirectoryW, RemoveDirectoryA, MoveFileW, MoveFileA,
    CreateDirectoryW, CreateDirectoryA, GetFullPathNameW, GetFullPathNameA,
    GetDiskFreeSpaceExW, GetDiskFreeSpaceExA, GetVolumeInformationW, GetVolumeInformationA,
    GetDriveTypeW, GetDriveTypeA, GetLogicalDriveStringsW, GetLogicalDriveStringsA,
    GetCurrentDirectoryW, GetCurrentDirectoryA,
    FindNextFileW, FindNextFileA, SetFileAttributesW, SetFileAttributesA,
    GetTimeZoneInformation,
};

// Never null, since fs_use_api puts the system table back when it is given null. The wrappers read
// it at each call, so a replacement takes effect at once.
const fs_api* api_in_use = &system_api;

const fs_api& api() { return *api_in_use; }

// The path in both forms a call may need: UTF-16 for the wide call, the
// UTF-8 bytes themselves (null for an empty path) for the ANSI retry.
struct fs_path {
    // Both forms are made up front, so no conversion runs between the wide call and the retry,
    // where it could change the last error that decides on it.
    explicit fs_path(text_view utf8) : wide(utf8), names_nothing(holds_nul(utf8))
    {
        uint32_t n = utf8.size();
        if (n)
            narrow_.append_text(text_view(utf8.text, static_cast<int32_t>(n)));
        // Set after both conversions, so that nothing they do can replace the code.
        if (names_nothing)
            SetLastError(ERROR_INVALID_NAME);
    }
    // The pointers belong to this object's buffers, so it must outlive the call they are passed
    // to.
    const wchar_t* w() const { return wide.text(); }
    const char* a() const { return narrow_.length() ? narrow_.text() : nullptr; }

    tunicode_buffer wide;
    // A path holding U+0000: Windows would see it cut short at the NUL, so
    // no call is made for it (GetLastError gives ERROR_INVALID_NAME).
    const bool names_nothing;

private:
    tutf_buffer narrow_;
};

// Meaningful only straight after a call that failed: a success need not reset the last error, and
// another call may replace it. Other codes, such as ERROR_FILE_NOT_FOUND, are real answers and
// lead to no retry.
bool wide_not_implemented() { return GetLastError() == ERROR_CALL_NOT_IMPLEMENTED; }

// Null counts as failure too, so a stub that answers 0 instead of INVALID_HANDLE_VALUE still leads
// to the ANSI call.
bool bad_handle(HANDLE h) { return h == INVALID_HANDLE_VALUE || h == nullptr; }

// Copies an ANSI find record into the wide one; names are taken as UTF-8.
void widen_find_data(const WIN32_FIND_DATAA& a, WIN32_FIND_DATAW* w)
{
    w->dwFileAttributes = a.dwFileAttributes;
    w->ftCreationTime = a.ftCreationTime;
    w->ftLastAccessTime = a.ftLastAccessTime;
    w->ftLastWriteTime = a.ftLastWriteTime;
    w->nFileSizeHigh = a.nFileSizeHigh;
    w->nFileSizeLow = a.nFileSizeLow;
    w->dwReserved0 = a.dwReserved0;
    w->dwReserved1 = a.dwReserved1;
    auto copy_name = [](const char* from, size_t max_from, wchar_t* to, size_t capacity) {
        // Bounded by the source array, so a name without a NUL is not read past its end.
        size_t n = strnlen(from, max_from);
        tunicode_buffer name(text_view(from, static_cast<int32_t>(n)));
        // One unit stays free for the NUL and a longer name is cut: the 14-unit alternate name
        // keeps at most 13.
        size_t units = name.length() < capacity - 1 ? name.length() : capacity - 1;
        std::memcpy(to, name.text(), units * sizeof(wchar_t));
        to[units] = 0;
    };
    copy_name(a.cFileName, sizeof a.cFileName, w->cFileName, MAX_PATH);
    copy_name(a.cAlternateFileName, sizeof a.cAlternateFileName, w->cAlternateFileName, 14);
}

// The two-call pattern of the size queries: ask for the size, then call into
// a buffer of that size. A result that no longer fits (the value changed
// between the calls) is asked again a few times, then given up.
template <typename Unit, typename Call>
DWORD sized_query(DWORD first_size, Call call, tbuffer& storage, Unit*& result)
{
    // The size query counts the closing NUL but a successful call does not, so success shows as
    // got <= size. For C:\temp\a the query says 10, the area gets 11 units and the call answers 9.
    // Had the path grown to 15 units meanwhile, the call would answer 16 and the next round would
    // provide 17.
    DWORD size = first_size;
    for (int attempt = 0; attempt < 4; ++attempt) {
        Unit* area = static_cast<Unit*>(storage.ensure(size + 1));
        if (!area) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        DWORD got = call(area, size + 1);
        if (got == 0)
            return 0;
        if (got <= size) {
            // result points into storage, so storage must outlive its use. It is set only on
            // success; after a return of 0 it keeps the caller's value.
            result = area;
            return got;
        }
        size = got;
    }
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
}

class tbyte_storage : public tbyte_buffer {};

} // namespace

const fs_api& fs_system_api() { return system_api; }

const fs_api* fs_use_api(const fs_api* replacement)
{
    // Only the pointer is kept, so a replacement must live for as long as it is in use. The system
    // table is reported as null, which lets the caller hand the result straight back to restore
    // the earlier state.
    const fs_api* old = api_in_use;
    api_in_use = replacement ? replacement : &system_api;
    return old == &system_api ? nullptr : old;
}

void fs_fail_critical_errors()
{
    // The error mode belongs to the whole process and stays changed afterwards. The last error is
    // put back because the calls in between may alter it.
    DWORD saved = GetLastError();
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS);
    SetLastError(saved);
}

HANDLE fs_create_file(text_view path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    fs_path p(path);
    if (p.names_nothing)
        return INVALID_HANDLE_VALUE;
    HANDLE h = api().create_file_w(p.w(), access, share, nullptr, disposition, flags, nullptr);
    if (bad_handle(h) && wide_not_implemented())
        h = api().create_file_a(p.a(), access, share, nullptr, disposition, flags, nullptr);
    if (!bad_handle(h)) {
        // A child process must never hold our files open.
        SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
        // OPEN_ALWAYS succeeds with ERROR_ALREADY_EXISTS when the file was there. Clearing the
        // code keeps a caller from taking that for a failure.
        SetLastError(NO_ERROR);
    }
    return h;
}

// The caller ends the search with FindClose on the returned handle.
HANDLE fs_find_first_file(text_view pattern, WIN32_FIND_DATAW* data)
{
    fs_path p(pattern);
    if (p.names_nothing)
        return INVALID_HANDLE_VALUE;
    HANDLE h = api().find_first_file_w(p.w(), data);
    if (bad_handle(h) && wide_not_implemented()) {
        // The ANSI record is a local one, so the caller's is written only when this call succeeds.
        WIN32_FIND_DATAA a{};
        h = api().find_first_file_a(p.a(), &a);
        if (!bad_handle(h))
            widen_find_data(a, data);
    }
    return h;
}

DWORD fs_get_file_attributes(text_view path)
{
    fs_path p(path);
    if (p.names_nothing)
        return INVALID_FILE_ATTRIBUTES;
    // A missing file also answers INVALID_FILE_ATTRIBUTES, so only the error code tells it from a
    // stub.
    DWORD r = api().get_file_attributes_w(p.w());
    if (r == INVALID_FILE_ATTRIBUTES && wide_not_implemented())
        r = api().get_file_attributes_a(p.a());
    return r;
}

BOOL fs_delete_file(text_view path)
{
    fs_path p(path);
    if (p.names_nothing)
        return FALSE;
    BOOL r = api().delete_file_w(p.w());
    // A missing or locked file is reported as it is; the ANSI call replaces a stub and is no
    // second try at deleting.
    if (!r && wide_not_implemented())
        r = api().delete_file_a(p.a());
    return r;
}

BOOL fs_remove_directory(text_view path)
{
    fs_path p(path);
    if (p.names_nothing)
        return FALSE;
    // Windows removes only an empty directory, so the contents must be gone before this call.
    BOOL r = api().remove_directory_w(p.w());
    if (!r && wide_not_implemented())
        r = api().remove_directory_a(p.a());
    return r;
}

BOOL fs_move_file(text_view from, text_view to)
{
    fs_path f(from), t(to);
    // Building t comes after f and can overwrite the code f left, so the error is set again
    // whichever path holds the NUL.
    if (f.names_nothing || t.names_nothing) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    BOOL r = api().move_file_w(f.w(), t.w());
    if (!r && wide_not_implemented())
        r = api().move_file_a(f.a(), t.a());
    return r;
}

BOOL fs_create_directory(text_view path)
{
    fs_path p(path);
    if (p.names_nothing)
        return FALSE;
    // Creates the last component only; a missing parent makes the call fail.
    BOOL r = api().create_directory_w(p.w(), nullptr);
    if (!r && wide_not_implemented())
        r = api().create_directory_a(p.a(), nullptr);
    return r;
}

DWORD fs_get_full_path_name(text_view path, tutf_buffer& out)
{
    fs_path p(path);
    if (p.names_nothing)
        return 0;
    // A call with no buffer only asks for the size. The file need not exist, as Windows works the
    // full path out from the text and the current directory.
    DWORD size = api().get_full_path_name_w(p.w(), 0, nullptr, nullptr);
    if (size != 0) {
        twchar_buffer storage;
        wchar_t* result = nullptr;
        DWORD got = sized_query<wchar_t>(size, [&](wchar_t* area, DWORD n) {
            return api().get_full_path_name_w(p.w(), n, area, nullptr);
        }, storage, result);
        // When got is 0 the append is skipped and the 0 is returned, with the error from
        // sized_query still in place.
        if (got && !out.append_utf16(result, got)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        return got;
    }
    if (!wide_not_implemented())
        return 0;
    // From here sizes count bytes, and the answer is appended as UTF-8 without conversion.
    size = api().get_full_path_name_a(p.a(), 0, nullptr, nullptr);
    if (size == 0)
        return 0;
    tbyte_storage storage;
    char* result = nullptr;
    DWORD got = sized_query<char>(size, [&](char* area, DWORD n) {
        return api().get_full_path_name_a(p.a(), n, area, nullptr);
    }, storage, result);
    if (got && !out.append_text(text_view(result, static_cast<int32_t>(got)))) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return got;
}

BOOL fs_get_disk_free_space_ex(text_view path, ULARGE_INTEGER* free_to_caller, ULARGE_INTEGER* total,
                               ULARGE_INTEGER* total_free)
{
    // Comes before the query, so that a drive with no disk in it makes the call fail instead of
    // waiting on a dialog.
    fs_fail_critical_errors();
    fs_path p(path);
    if (p.names_nothing)
        return FALSE;
    BOOL r = api().get_disk_free_space_ex_w(p.w(), free_to_caller, total, total_free);
    if (!r && wide_not_implemented())
        r = api().get_disk_free_space_ex_a(p.a(), free_to_caller, total, total_free);
    return r;
}

BOOL fs_get_volume_information(text_view root, tutf_buffer& volume_name, tutf_buffer& file_system)
{
    fs_fail_critical_errors();
    fs_path p(root);
    if (p.names_nothing)
        return FALSE;
    wchar_t name[261] = {};
    wchar_t fs[261] = {};
    if (api().get_volume_information_w(p.w(), name, 261, nullptr, nullptr, nullptr, fs, 261)) {
        // The last unit is forced to NUL, so both arrays are terminated texts for the append
        // whatever the call wrote.
        name[260] = fs[260] = 0;
        if (!volume_name.append_utf16(name) || !file_system.append_utf16(fs)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        return TRUE;
    }
    if (!wide_not_implemented())
        return FALSE;
    char aname[261] = {};
    char afs[261] = {};
    if (!api().get_volume_information_a(p.a(), aname, 261, nullptr, nullptr, nullptr, afs, 261))
        return FALSE;
    aname[260] = afs[260] = 0;
    if (!volume_name.append_text(aname) || !file_system.append_text(afs)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

UINT fs_get_drive_type(text_view root)
{
    fs_path p(root);
    if (p.names_nothing)
        return DRIVE_UNKNOWN;
    UINT r = api().get_drive_type_w(p.w());
    // DRIVE_UNKNOWN is 0, which is also what a stub returns, so only this value raises the
    // question of a retry. DRIVE_NO_ROOT_DIR, for a root that does not exist, is a real answer.
    if (r == DRIVE_UNKNOWN && wide_not_implemented())
        r = api().get_drive_type_a(p.a());
    return r;
}

bool fs_join_multi_string(const wchar_t* list, size_t units, tutf_buffer& out)
{
    // Entries end at each NUL; the list ends at an empty entry or at units.
    size_t i = 0;
    bool first = true;
    while (i < units && list[i] != 0) {
        size_t start = i;
        while (i < units && list[i] != 0)
            ++i;
        if (!first && !out.append_text("|"))
            return false;
        if (!out.append_utf16(list + start, static_cast<uint32_t>(i - start)))
            return false;
        first = false;
        ++i;
    }
    return true;
}

namespace {

// The walk of fs_join_multi_string for the ANSI answer, with each entry's bytes taken as UTF-8.
// The two must stay alike, or the result would depend on which call served it.
bool join_multi_string_8bit(const char* list, size_t units, tutf_buffer& out)
{
    size_t i = 0;
    bool first = true;
    while (i < units && list[i] != 0) {
        size_t start = i;
        while (i < units && list[i] != 0)
            ++i;
        if (!first && !out.append_text("|"))
            return false;
        if (!out.append_text(text_view(list + start, static_cast<int32_t>(i - start))))
            return false;
        first = false;
        ++i;
    }
    return true;
}

} // namespace

DWORD fs_get_logical_drive_strings(tutf_buffer& out)
{
    // 40 units hold ten drives; more take a second call sized by the first.
    const DWORD first = 40;
    twchar_buffer storage;
    wchar_t* area = static_cast<wchar_t*>(storage.ensure(first + 1));
    if (!area) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // Zeroed so that units the call leaves unwritten read as the end of the list.
    std::memset(area, 0, (first + 1) * sizeof(wchar_t));
    DWORD got = api().get_logical_drive_strings_w(first, area);
    if (got == 0 && wide_not_implemented()) {
        tbyte_storage bytes;
        char* narrow = static_cast<char*>(bytes.ensure(first + 1));
        if (!narrow) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memset(narrow, 0, first + 1);
        got = api().get_logical_drive_strings_a(first, narrow);
        if (got > first) {
            // sized_query may move the storage, which would leave the old pointer dangling. If it
            // fails, got is 0 and the null is never read.
            narrow = nullptr;
            got = sized_query<char>(got, [&](char* a, DWORD n) {
                std::memset(a, 0, n);
                return api().get_logical_drive_strings_a(n, a);
            }, bytes, narrow);
        }
        if (got && !join_multi_string_8bit(narrow, got, out)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        return got;
    }
    // An answer above 40 is the size needed, not the units written. Twelve drives take 4 units
    // each plus the closing NUL, so the answer is 49 and sized_query provides 50.
    if (got > first) {
        area = nullptr;
        got = sized_query<wchar_t>(got, [&](wchar_t* a, DWORD n) {
            std::memset(a, 0, n * sizeof(wchar_t));
            return api().get_logical_drive_strings_w(n, a);
        }, storage, area);
    }
    if (got && !fs_join_multi_string(area, got, out)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return got;
}

DWORD fs_get_current_directory(tutf_buffer& out)
{
    // The same two steps as for a full path. The directory belongs to the whole process, so
    // another thread can change it between the calls; the repeated attempts in sized_query cover a
    // longer one.
    DWORD size = api().get_current_directory_w(0, nullptr);
    if (size != 0) {
        twchar_buffer storage;
        wchar_t* result = nullptr;
        DWORD got = sized_query<wchar_t>(size, [&](wchar_t* area, DWORD n) {
            return api().get_current_directory_w(n, area);
        }, storage, result);
        if (got && !out.append_utf16(result, got)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        return got;
    }
    // A size of 0 with another error is a real failure, and its code is left for the caller.
    if (!wide_not_implemented())
        return 0;
    size = api().get_current_directory_a(0, nullptr);
    if (size == 0)
        return 0;
    tbyte_storage storage;
    char* result = nullptr;
    DWORD got = sized_query<char>(size, [&](char* area, DWORD n) {
        return api().get_current_directory_a(n, area);
    }, storage, result);
    if (got && !out.append_text(text_view(result, static_cast<int32_t>(got)))) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return got;
}

DWORD WINAPI fs_get_time_zone_information(TIME_ZONE_INFORMATION* zone)
{
    return api().get_time_zone_information(zone);
}

BOOL fs_find_next_file(HANDLE find, WIN32_FIND_DATAW* data)
{
    if (api().find_next_file_w(find, data))
        return TRUE;
    // The end of the search arrives here as FALSE with ERROR_NO_MORE_FILES, and is returned
    // without a retry.
    if (!wide_not_implemented())
        return FALSE;
    WIN32_FIND_DATAA a{};
    if (!api().find_next_file_a(find, &a))
        return FALSE;
    // Runs only after a success, so at the end of the search data still holds the previous entry.
    widen_find_data(a, data);
    return TRUE;
}

BOOL fs_set_file_attributes(text_view path, DWORD attributes)
{
    fs_path p(path);
    if (p.names_nothing)
        return FALSE;
    // The value replaces the file's settable attributes as a whole, so the caller must include
    // those it wants to keep.
    if (api().set_file_attributes_w(p.w(), attributes))
        return TRUE;
    if (!wide_not_implemented())
        return FALSE;
    return api().set_file_attributes_a(p.a(), attributes);
}
