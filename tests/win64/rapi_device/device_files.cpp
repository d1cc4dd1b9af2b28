// The emulated device's file system: device paths are folders and files
// under the sandbox's "files" folder, reached with the desktop's own file
// calls. Attributes the desktop cannot keep (hidden, system, archive, in
// ROM) live in a table of this process; read-only and directory are the
// files' own.
#include <windows.h>

#include <cwctype>
#include <map>
#include <string>

#include "device.h"
#include "rapi/device_records.h"

namespace {

// Guards attribute_table, reads_in_progress and the appends of append_line. It is held for short
// stretches, not across the transfers or the delay of CeReadFile.
CRITICAL_SECTION files_lock;
// Initialises the lock while this file's globals are constructed, ahead of the two maps defined
// below it.
struct lock_setup {
    lock_setup() { InitializeCriticalSection(&files_lock); }
} setup;

class files_guard {
public:
    files_guard() { EnterCriticalSection(&files_lock); }
    ~files_guard() { LeaveCriticalSection(&files_lock); }
};

// CeSetFileAttributes masks what it stores with these bits, so any other bit a caller passes is
// dropped.
const DWORD kept_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                              ce_attribute_inrom | ce_attribute_rommodule;

// Kept attributes by lower-case host path; a file without an entry is an
// archive, as a new device file is.
std::map<std::wstring, DWORD> attribute_table;
// Reads in progress by handle; a close that finds one is noted in
// overlaps.log.
std::map<HANDLE, int> reads_in_progress;

std::wstring lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The host path of a device path; false (with the device error) for a
// path that is not absolute or climbs out of the device.
bool host_path(LPCWSTR device_path, std::wstring& host)
{
    // An empty string is refused here too, since its first character is the terminator.
    if (!device_path || device_path[0] != L'\\') {
        device::set_error(ERROR_INVALID_NAME);
        return false;
    }
    std::wstring path(device_path);
    // Only a ".." that fills a whole component is refused. In \a\..\b it is found at 3 with
    // backslashes at 2 and 5, so the call fails; in \a..b the character before it is 'a', so the
    // name passes.
    for (size_t at = 0; (at = path.find(L"..", at)) != std::wstring::npos; at += 2) {
        bool starts = at == 0 || path[at - 1] == L'\\';
        bool ends = at + 2 == path.size() || path[at + 2] == L'\\';
        if (starts && ends) {
            device::set_error(ERROR_INVALID_NAME);
            return false;
        }
    }
    std::wstring root = device::files_root();
    if (root.empty()) {
        device::set_error(ERROR_NOT_CONNECTED);
        return false;
    }
    while (path.size() > 1 && path.back() == L'\\')
        path.pop_back();
    host = path == L"\\" ? root : root + path;
    return true;
}

// The device error for the desktop call that just failed.
void host_failed()
{
    // Call this straight after the failing call, before anything else can change the thread's last
    // error. A code of 0 becomes ERROR_GEN_FAILURE, so that a failed entry does not report
    // success.
    DWORD code = GetLastError();
    device::set_error(code ? code : ERROR_GEN_FAILURE);
}

// Merges what the host file says of itself with the entry in attribute_table; host must be the
// full host path, because that is what the table is keyed by.
DWORD device_attributes(const std::wstring& host, DWORD host_attributes)
{
    if (host_attributes == INVALID_FILE_ATTRIBUTES)
        return host_attributes;
    // The desktop keeps read-only for files only; a directory's is kept here.
    bool directory = (host_attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    DWORD own = directory ? FILE_ATTRIBUTE_DIRECTORY : host_attributes & FILE_ATTRIBUTE_READONLY;
    files_guard guard;
    auto found = attribute_table.find(lower(host));
    // An entry of 0 differs from no entry: a file whose kept bits were all cleared has 0 and does
    // not fall back to archive. A directory without an entry has no kept bits.
    DWORD kept = found != attribute_table.end()
                     ? found->second
                     : ((own & FILE_ATTRIBUTE_DIRECTORY) ? 0 : FILE_ATTRIBUTE_ARCHIVE);
    DWORD attributes = own | kept;
    // An attribute value is never 0: a file with no bits left reads as FILE_ATTRIBUTE_NORMAL.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Needed whenever a path is created or removed: entries are kept by path, so a later file of the
// same name would otherwise inherit the old one's attributes.
void forget_attributes(const std::wstring& host)
{
    files_guard guard;
    attribute_table.erase(lower(host));
}

void move_attributes(const std::wstring& from, const std::wstring& to)
{
    files_guard guard;
    // A file moved onto itself keeps what it had (erasing the target first
    // would free the entry about to be read).
    if (lower(from) == lower(to))
        return;
    auto found = attribute_table.find(lower(from));
    // The target's entry goes even when the source has none, so the moved file then reads with the
    // defaults. Erasing another key leaves the iterator found valid.
    attribute_table.erase(lower(to));
    if (found != attribute_table.end()) {
        // The value is copied out first, because erasing the entry ends the iterator's life.
        DWORD kept = found->second;
        attribute_table.erase(found);
        attribute_table[lower(to)] = kept;
    }
}

void append_line(const wchar_t* log_name, const std::wstring& line)
{
    std::wstring text = line + L"\n";
    // The first conversion only measures the UTF-8 length in bytes; the second fills a buffer of
    // that size.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n, nullptr,
                        nullptr);
    files_guard guard;
    HANDLE f = CreateFileW((device::sandbox() + L"\\" + log_name).c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    // A log that cannot be opened loses its line without failing the device call that wrote it.
    if (f == INVALID_HANDLE_VALUE)
        return;
    DWORD done;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(f);
}

// A transfer of size bytes at the handle's position that reaches past
// vanish_after: the device goes away before it.
bool vanishes(const device::control& c, HANDLE file, DWORD size)
{
    if (c.vanish_after < 0)
        return false;
    // A move by zero from the current position reads the position without changing it. If the
    // handle has none, the transfer goes ahead and reports its own error.
    LARGE_INTEGER zero = {}, position;
    if (!SetFilePointerEx(file, zero, &position, FILE_CURRENT))
        return false;
    // With vanish_after=1000, 400 bytes at position 600 end at 1000 and pass; at position 601 they
    // fail. The size is the one asked for, so a large read of a short file can fail too.
    return position.QuadPart + static_cast<LONGLONG>(size) > c.vanish_after;
}

// Fills one record from a host search result. A fields value of 0 asks for everything; otherwise
// fields not asked for stay zero.
ce_find_data find_data_of(const std::wstring& host_dir, const WIN32_FIND_DATAW& found, DWORD fields)
{
    ce_find_data data = {};
    bool all = fields == 0;
    DWORD attributes = device_attributes(host_dir + L"\\" + found.cFileName, found.dwFileAttributes);
    if (all || (fields & faf_attributes))
        data.dwFileAttributes = attributes;
    if (all || (fields & 0x02)) // creation time
        data.ftCreationTime = found.ftCreationTime;
    if (all || (fields & 0x04)) // last access time
        data.ftLastAccessTime = found.ftLastAccessTime;
    if (all || (fields & faf_lastwrite_time))
        data.ftLastWriteTime = found.ftLastWriteTime;
    if (all || (fields & faf_size_high))
        data.nFileSizeHigh = found.nFileSizeHigh;
    if (all || (fields & faf_size_low))
        data.nFileSizeLow = found.nFileSizeLow;
    // Copies at most MAX_PATH - 1 characters and always terminates the name.
    if (all || (fields & faf_name))
        lstrcpynW(data.cFileName, found.cFileName, MAX_PATH);
    return data;
}

// Turns a search path into the folder searched: root\dir\*.txt gives root\dir, to which the found
// names are joined again.
std::wstring parent_of(const std::wstring& host)
{
    size_t slash = host.find_last_of(L'\\');
    return slash == std::wstring::npos ? host : host.substr(0, slash);
}

} // namespace

extern "C" {

HANDLE WINAPI CeCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                           DWORD creation, DWORD flags, HANDLE)
{
    std::wstring host;
    if (!device::answer("CeCreateFile") || !host_path(path, host))
        return INVALID_HANDLE_VALUE;
    device::note_path("CeCreateFile", path);
    // Has to be asked before the open, since afterwards a file just created looks like one that
    // was there. Only a path that did not exist loses its old entry; an existing file keeps its
    // attributes, even when it is truncated.
    DWORD existed = GetFileAttributesW(host.c_str());
    // The caller gets the host's own handle, which the other entries pass straight to the desktop
    // calls.
    HANDLE file = CreateFileW(host.c_str(), access, share, nullptr, creation, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        host_failed();
        return file;
    }
    if (existed == INVALID_FILE_ATTRIBUTES)
        forget_attributes(host);
    return file;
}

BOOL WINAPI CeReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED)
{
    // Cleared before the first early return, so a refused call reports 0 bytes.
    if (done)
        *done = 0;
    if (!device::answer("CeReadFile"))
        return FALSE;
    device::control c = device::read_control();
    if (vanishes(c, file, size)) {
        device::set_error(ERROR_NOT_CONNECTED);
        return FALSE;
    }
    {
        // The guard ends with this block: if it were held through the delay and the read,
        // CeCloseHandle would wait instead of noticing the overlap. It is a count because several
        // threads may read through one handle.
        files_guard guard;
        ++reads_in_progress[file];
    }
    // The delay falls while the read is already counted, which gives a test time to close the
    // handle during it.
    if (c.read_delay_ms)
        Sleep(c.read_delay_ms);
    DWORD n = 0;
    BOOL ok = ReadFile(file, buffer, size, &n, nullptr);
    if (!ok)
        host_failed();
    {
        files_guard guard;
        // CeCloseHandle looks for the entry, not its count, so it must go when the last read ends;
        // handle values are also reused.
        if (--reads_in_progress[file] == 0)
            reads_in_progress.erase(file);
    }
    if (done)
        *done = n;
    return ok;
}

BOOL WINAPI CeWriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED)
{
    if (done)
        *done = 0;
    if (!device::answer("CeWriteFile"))
        return FALSE;
    device::control c = device::read_control();
    // Tested with the full size, before write_limit cuts it: with vanish_after=100 and
    // write_limit=10, a write of 200 bytes at 0 fails.
    if (vanishes(c, file, size)) {
        device::set_error(ERROR_NOT_CONNECTED);
        return FALSE;
    }
    // write_limit=N: no call transfers more than N bytes, as a device with
    // a small transfer buffer does.
    if (c.write_limit && size > c.write_limit)
        size = c.write_limit;
    DWORD n = 0;
    // A write cut short still succeeds, and the caller must go on from the count in done. With
    // write_limit=200, 500 bytes take three calls: 200, 200 and 100.
    BOOL ok = WriteFile(file, buffer, size, &n, nullptr);
    if (!ok)
        host_failed();
    if (done)
        *done = n;
    return ok;
}

BOOL WINAPI CeCloseHandle(HANDLE file)
{
    if (!device::answer("CeCloseHandle"))
        return FALSE;
    bool overlap;
    {
        files_guard guard;
        // Looked up before the close, after which the handle value could already belong to another
        // file. An overlap is only recorded; the close goes on.
        overlap = reads_in_progress.count(file) != 0;
    }
    if (overlap)
        append_line(L"overlaps.log", L"CeCloseHandle during CeReadFile");
    if (!CloseHandle(file)) {
        host_failed();
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI CeGetFileSize(HANDLE file, LPDWORD high)
{
    if (!device::answer("CeGetFileSize"))
        return INVALID_FILE_SIZE;
    DWORD low = GetFileSize(file, high);
    // The low half alone cannot show a failure, as 0xFFFFFFFF is also that of a file one byte
    // short of 4 GiB. On success the device error is cleared so that the caller can tell the two
    // apart.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        host_failed();
    else
        device::set_error(NO_ERROR);
    return low;
}

DWORD WINAPI CeSetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method)
{
    if (!device::answer("CeSetFilePointer"))
        return INVALID_SET_FILE_POINTER;
    // Cleared first, or an older error would make a valid position whose low half is 0xFFFFFFFF
    // look like a failure.
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(file, distance, distance_high, method);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        host_failed();
    else
        device::set_error(NO_ERROR);
    return low;
}

BOOL WINAPI CeSetEndOfFile(HANDLE file)
{
    if (!device::answer("CeSetEndOfFile"))
        return FALSE;
    // Cuts or extends the file at the handle's current position, so the caller sets that with
    // CeSetFilePointer first.
    if (!SetEndOfFile(file)) {
        host_failed();
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI CeSetFileTime(HANDLE file, const FILETIME* created, const FILETIME* accessed,
                          const FILETIME* written)
{
    if (!device::answer("CeSetFileTime"))
        return FALSE;
    if (!SetFileTime(file, created, accessed, written)) {
        host_failed();
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI CeGetFileAttributes(LPCWSTR path)
{
    std::wstring host;
    if (!device::answer("CeGetFileAttributes") || !host_path(path, host))
        return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = GetFileAttributesW(host.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        host_failed();
        return attributes;
    }
    return device_attributes(host, attributes);
}

BOOL WINAPI CeSetFileAttributes(LPCWSTR path, DWORD attributes)
{
    std::wstring host;
    if (!device::answer("CeSetFileAttributes") || !host_path(path, host))
        return FALSE;
    // Shows that the path exists and whether it is a directory, which decides where read-only is
    // kept.
    DWORD own = GetFileAttributesW(host.c_str());
    if (own == INVALID_FILE_ATTRIBUTES) {
        host_failed();
        return FALSE;
    }
    bool directory = (own & FILE_ATTRIBUTE_DIRECTORY) != 0;
    DWORD kept = kept_attributes | (directory ? FILE_ATTRIBUTE_READONLY : 0);
    if (!directory) {
        // Only read-only reaches the host file. Setting read-only and hidden makes the host file
        // read-only and stores hidden in the table; device_attributes joins them again on reading.
        DWORD host_attributes = (attributes & FILE_ATTRIBUTE_READONLY) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
        if (!SetFileAttributesW(host.c_str(), host_attributes)) {
            host_failed();
            return FALSE;
        }
    }
    files_guard guard;
    // Replaces the whole entry, after the host call has succeeded. A result of 0 is stored as
    // well, since a missing entry would read as archive.
    attribute_table[lower(host)] = attributes & kept;
    return TRUE;
}

BOOL WINAPI CeCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES)
{
    std::wstring host;
    if (!device::answer("CeCreateDirectory") || !host_path(path, host))
        return FALSE;
    if (!CreateDirectoryW(host.c_str(), nullptr)) {
        host_failed();
        return FALSE;
    }
    forget_attributes(host);
    return TRUE;
}

BOOL WINAPI CeRemoveDirectory(LPCWSTR path)
{
    std::wstring host;
    if (!device::answer("CeRemoveDirectory") || !host_path(path, host))
        return FALSE;
    if (!RemoveDirectoryW(host.c_str())) {
        host_failed();
        return FALSE;
    }
    forget_attributes(host);
    return TRUE;
}

BOOL WINAPI CeDeleteFile(LPCWSTR path)
{
    std::wstring host;
    if (!device::answer("CeDeleteFile") || !host_path(path, host))
        return FALSE;
    if (!DeleteFileW(host.c_str())) {
        host_failed();
        return FALSE;
    }
    forget_attributes(host);
    return TRUE;
}

BOOL WINAPI CeMoveFile(LPCWSTR from, LPCWSTR to)
{
    std::wstring host_from, host_to;
    if (!device::answer("CeMoveFile") || !host_path(from, host_from) || !host_path(to, host_to))
        return FALSE;
    if (!MoveFileW(host_from.c_str(), host_to.c_str())) {
        host_failed();
        return FALSE;
    }
    // Done only after the host has moved the file, so a failed move leaves both entries as they
    // were.
    move_attributes(host_from, host_to);
    return TRUE;
}

HANDLE WINAPI CeFindFirstFile(LPCWSTR path, ce_find_data* data)
{
    std::wstring host;
    if (!device::answer("CeFindFirstFile") || !host_path(path, host))
        return INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(host.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        host_failed();
        return find;
    }
    // The search path may end in a pattern, so the record is built from its folder and the name
    // found.
    if (data)
        *data = find_data_of(parent_of(host), found, 0);
    // So that a test can pair every search begun with its CeFindClose.
    device::log_call(device::read_control(), "CeFindFirstFile found");
    return find;
}

BOOL WINAPI CeFindClose(HANDLE find)
{
    if (!device::answer("CeFindClose"))
        return FALSE;
    // A search handle is not a file handle: it must be closed here and not through CeCloseHandle.
    if (!FindClose(find)) {
        host_failed();
        return FALSE;
    }
    return TRUE;
}

// Lists every match in one block of count records, which the caller frees with CeRapiFreeBuffer.
// The outputs are cleared first, so a failed call leaves 0 and null in them.
BOOL WINAPI CeFindAllFiles(LPCWSTR path, DWORD flags, LPDWORD count, ce_find_data** data)
{
    if (count)
        *count = 0;
    if (data)
        *data = nullptr;
    std::wstring host;
    if (!device::answer("CeFindAllFiles") || !host_path(path, host))
        return FALSE;
    device::note_path("CeFindAllFiles", path);
    if (!count || !data) {
        device::set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::wstring dir = parent_of(host);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(host.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        // Only a pattern without matches counts as empty; other errors, such as a missing folder,
        // fail the call.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) {
            // An empty match is a listing of nothing, not a failure.
            *data = static_cast<ce_find_data*>(LocalAlloc(LMEM_FIXED, sizeof(ce_find_data)));
            return TRUE;
        }
        host_failed();
        return FALSE;
    }
    std::string bytes;
    DWORD n = 0;
    do {
        // In a do loop, continue goes on to the FindNextFileW test, so a skipped entry still
        // advances the search.
        if (!lstrcmpW(found.cFileName, L".") || !lstrcmpW(found.cFileName, L".."))
            continue;
        // The filters need the device's attributes, because hidden is kept in the table and not on
        // the host file. They apply even when the caller did not ask for the attributes field.
        DWORD attributes = device_attributes(dir + L"\\" + found.cFileName, found.dwFileAttributes);
        if ((flags & faf_folders_only) && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        if ((flags & faf_attrib_no_hidden) && (attributes & FILE_ATTRIBUTE_HIDDEN))
            continue;
        // The low byte selects the fields; when it is 0, all are filled.
        ce_find_data entry = find_data_of(dir, found, flags & 0xFF);
        bytes.append(reinterpret_cast<const char*>(&entry), sizeof entry);
        ++n;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    // When the filters leave nothing, room for one record is still allocated, so success comes
    // with a block to free and a count of 0.
    void* array = LocalAlloc(LMEM_FIXED, bytes.empty() ? sizeof(ce_find_data) : bytes.size());
    if (!array) {
        device::set_error(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    memcpy(array, bytes.data(), bytes.size());
    *data = static_cast<ce_find_data*>(array);
    *count = n;
    return TRUE;
}

// Matches the LocalAlloc in CeFindAllFiles. It does not ask device::answer, so a listing can be
// freed after the device has gone; null is accepted.
HRESULT WINAPI CeRapiFreeBuffer(LPVOID buffer)
{
    if (buffer)
        LocalFree(buffer);
    return S_OK;
}

}
