/*
 * Answers questions about one local path and changes what lies there: attributes, size, write
 * time, creation, deletion, renaming, listing and volume data. The path is normalised once on
 * construction; operations then pass views of it to the fs_ calls, so no handle stays open between
 * them. Methods with a child argument go through target, which joins the child into a buffer of
 * the caller. deleteFile and renameTo look at the file system again before they report a failure.
 */
#include "files/tfile.h"

#include <new>

#include "core/twin32.h"
#include "core/utf.h"
#include "core/unique_win32.h"
#include "files/file_listing.h"
#include "files/file_paths.h"
#include "files/file_permissions.h"
#include "files/fs_calls.h"
#include "files/volume_text.h"

namespace {

text_view view_of(const tutf_buffer& b)
{
    return text_view(b.text(), static_cast<int32_t>(b.length()));
}

// The find record of exactly this path; a wildcard in its last component
// would find some other file, so such a path is not found.
bool find_exactly(text_view path, WIN32_FIND_DATAW& data)
{
    if (last_component_has_wildcard(path)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    unique_hfind find(fs_find_first_file(path, &data));
    return find.valid();
}

} // namespace

bool full_path_of(text_view path, tutf_buffer& out)
{
    return fs_get_full_path_name(path, out) != 0;
}

tfile::tfile(text_view p) : path(p)
{
    normalise_last_separator(path);
}

tfile::tfile(const tfile* parent, text_view name)
{
    if (parent)
        append_joined_path(path, parent->path_view(), name);
    else {
        path.append_text(name);
        normalise_last_separator(path);
    }
}

tfile::~tfile() = default;

// Without a child the result views this object's own path and storage stays unused; with one it
// views storage, which therefore has to outlive every use of the result.
text_view tfile::target(text_view child, tutf_buffer& storage) const
{
    if (child.size() == 0)
        return path_view();
    append_joined_path(storage, path_view(), child);
    return view_of(storage);
}

int32_t tfile::getInfo(text_view child)
{
    tutf_buffer joined;
    return static_cast<int32_t>(info_flags_of(fs_get_file_attributes(target(child, joined))));
}

int32_t tfile::reservedQuery()
{
    return 0;
}

uint32_t tfile::getSetPermissionsAndFlags(int32_t op, uint32_t flags, uint32_t clearFlags, text_view child)
{
    if (op == permissions_supported)
        return supported_permission_bits(flags);
    if (op != permissions_read && op != permissions_set)
        return 0;
    tutf_buffer joined;
    text_view where = target(child, joined);
    uint32_t asked = flags;
    if (op == permissions_set) {
        if (flags & users_full_access_bit)
            return grant_users_full_access(path_view());
        DWORD current = fs_get_file_attributes(where);
        // Attributes that could not be read are not written back: the error value has every bit
        // set, the directory bit included.
        if (current != INVALID_FILE_ATTRIBUTES)
            fs_set_file_attributes(where, attributes_after_set(current, flags, clearFlags,
                                                               (current & FILE_ATTRIBUTE_DIRECTORY) != 0));
        // The bits asked about are those set or cleared (a sum could
        // overflow or name other bits).
        asked = flags | clearFlags;
    }
    // The attributes are read again after a set, so the answer shows what the file system now
    // holds and not what was requested.
    return permission_bits_of(fs_get_file_attributes(where), asked);
}

bool tfile::getLinkTarget(tutf_buffer&)
{
    return false;
}

bool tfile::createSymbolicLink(text_view)
{
    return false;
}

int64_t tfile::fileLength(text_view child)
{
    tutf_buffer joined;
    WIN32_FIND_DATAW data;
    if (!find_exactly(target(child, joined), data))
        return -1;
    // Widened before the shift, as a 32-bit value cannot be shifted by 32: high 1 and low 5 give
    // 4294967296 + 5 = 4294967301.
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool tfile::getSetModified(date_time_record& record, bool get)
{
    tutf_buffer full;
    if (!full_path_of(path_view(), full))
        return false;
    use_forward_slashes(full);
    if (get) {
        WIN32_FIND_DATAW data;
        if (!find_exactly(view_of(full), data))
            return false;
        // A time that cannot be converted is a failure, not the old record.
        date_time_record converted = record;
        if (!file_time_to_record(data.ftLastWriteTime, converted))
            return false;
        record = converted;
        return true;
    }
    FILETIME written;
    // Converted before the file is opened, so a record that cannot be converted leaves the file
    // untouched.
    if (!record_to_file_time(record, written))
        return false;
    bool directory = (getInfo() & info_directory) != 0;
    // Windows opens a directory only with backup semantics, hence the type query above.
    // OPEN_EXISTING keeps a missing path from being created.
    thandle file(fs_create_file(view_of(full), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING,
                                directory ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL));
    if (!file.valid())
        return false;
    return SetFileTime(file.get(), nullptr, nullptr, &written) != 0;
}

bool tfile::getOwnerOrGroup(tutf_buffer&, bool)
{
    return false;
}

bool tfile::chown(text_view, text_view)
{
    return false;
}

// Windows ends a path at the first NUL: "a", NUL, ".exe" ends in .exe as stored, but Windows would
// see just "a".
bool tfile::isExecutable()
{
    // The extension seen must be the one Windows would see.
    return !holds_nul(path_view()) && has_executable_extension(path_view());
}

bool tfile::reservedCheck()
{
    return true;
}

bool tfile::createNewFile()
{
    // CREATE_NEW makes the existence test and the creation one step, so of two callers racing for
    // a path one gets true. The handle closes on return and the empty file stays.
    thandle file(fs_create_file(path_view(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
    return file.valid();
}

tfile* tfile::newFile(const tfile* parent, text_view name)
{
    return new (std::nothrow) tfile(parent, name);
}

bool tfile::deleteFile(text_view child)
{
    tutf_buffer joined;
    text_view where = target(child, joined);
    bool directory = (info_flags_of(fs_get_file_attributes(where)) & info_directory) != 0;
    if (directory ? fs_remove_directory(where) : fs_delete_file(where))
        return true;
    // A path that vanished in between counts as deleted.
    DWORD error = GetLastError();
    bool gone = fs_get_file_attributes(where) == INVALID_FILE_ATTRIBUTES;
    // The attribute query may have replaced the error, so the one from the failed delete is put
    // back for the caller.
    SetLastError(error);
    return gone;
}

bool tfile::createDirectory()
{
    int32_t info = getInfo();
    if (info & info_directory)
        return true;
    if (info & info_exists)
        return false;
    tutf_buffer full;
    if (!full_path_of(path_view(), full))
        return false;
    use_forward_slashes(full);
    return fs_create_directory(view_of(full)) != 0;
}

bool tfile::renameTo(const tfile& other)
{
    tutf_buffer from, to;
    if (!full_path_of(path_view(), from) || !full_path_of(other.path_view(), to))
        return false;
    if (fs_move_file(view_of(from), view_of(to)))
        return true;
    // The move may have happened anyway.
    DWORD error = GetLastError();
    bool moved = fs_get_file_attributes(view_of(from)) == INVALID_FILE_ATTRIBUTES &&
                 fs_get_file_attributes(view_of(to)) != INVALID_FILE_ATTRIBUTES;
    SetLastError(error);
    return moved;
}

tfile_entry** tfile::listFiles(text_view mask, uint32_t flags, int32_t* count)
{
    return list_directory(path_view(), mask, flags, count);
}

bool tfile::listRoots(tutf_buffer& out)
{
    return fs_get_logical_drive_strings(out) != 0;
}

bool tfile::listVolumes(tutf_buffer& out)
{
    return listRoots(out);
}

int32_t tfile::getVolumeFlags()
{
    return volume_flags_of(fs_get_drive_type(path_view()));
}

bool tfile::getVolumeProperties(tutf_buffer& out)
{
    tutf_buffer name, file_system;
    volume_facts facts;
    facts.has_names = fs_get_volume_information(path_view(), name, file_system) != 0;
    // The views are taken after the query has filled the buffers, and both buffers live until the
    // text is appended below.
    facts.name = view_of(name);
    facts.file_system = view_of(file_system);
    // Zeroed so that the byte counts are not garbage when the space query fails; has_space tells
    // that case from a full volume.
    ULARGE_INTEGER total = {}, total_free = {};
    facts.has_space = fs_get_disk_free_space_ex(path_view(), nullptr, &total, &total_free) != 0;
    facts.total_bytes = static_cast<int64_t>(total.QuadPart);
    facts.free_bytes = static_cast<int64_t>(total_free.QuadPart);
    return append_volume_text(out, facts);
}
