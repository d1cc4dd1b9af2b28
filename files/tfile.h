// The local file object: one path of the local file system and what the
// framework asks of it or does to it. It keeps no open state; every
// operation makes and closes its own calls, apart from the streams it
// returns. All calls go through the file-system call layer.
#pragma once
#include <cstdint>

#include "core/tbuffer.h"
#include "core/terror.h"
#include "core/text_view.h"
#include "core/tref_object.h"
#include "core/ttime.h"
#include "files/file_info.h"

class FileRandomStream;
class tfile_entry;

// Operations of getSetPermissionsAndFlags.
constexpr int32_t permissions_read = 0;
constexpr int32_t permissions_set = 1;
constexpr int32_t permissions_supported = 2;

class tfile : public tref_object {
public:
    // The path as given, its last separator normalised.
    explicit tfile(text_view path);
    // parent's path joined with name; a null parent gives name, normalised.
    tfile(const tfile* parent, text_view name);
    ~tfile() override;

    // Where an operation is given a child name (absent or empty: none) it
    // applies to the path joined with it.
    virtual int32_t getInfo(text_view child = text_view());
    virtual int32_t reservedQuery();
    virtual uint32_t getSetPermissionsAndFlags(int32_t op, uint32_t flags, uint32_t clearFlags,
                                               text_view child = text_view());
    virtual bool getLinkTarget(tutf_buffer& out);
    virtual bool createSymbolicLink(text_view target);
    // Size in bytes, -1 when the path cannot be found.
    virtual int64_t fileLength(text_view child = text_view());
    // Reads (get) or sets the last-write time as local time.
    virtual bool getSetModified(date_time_record& record, bool get);
    virtual bool getOwnerOrGroup(tutf_buffer& out, bool group);
    virtual bool chown(text_view owner, text_view group);
    // Each returns a stream at position 0 (the end when appending) with one
    // reference for the caller, or null with a new error in *error.
    virtual FileRandomStream* openRandomStream(const char* mode, terror** error);
    virtual FileRandomStream* openOutputStream(bool append, terror** error);
    virtual FileRandomStream* openInputStream(terror** error);
    virtual bool isExecutable();
    virtual bool reservedCheck();
    virtual bool createNewFile();
    virtual tfile* newFile(const tfile* parent, text_view name);
    virtual bool deleteFile(text_view child = text_view());
    virtual bool createDirectory();
    virtual bool renameTo(const tfile& other);
    // The directory's entries for mask and flags (see file_listing.h); the
    // caller frees the array with free_file_list.
    virtual tfile_entry** listFiles(text_view mask, uint32_t flags, int32_t* count);
    virtual bool listRoots(tutf_buffer& out);
    virtual bool listVolumes(tutf_buffer& out);
    virtual int32_t getVolumeFlags();
    virtual bool getVolumeProperties(tutf_buffer& out);

    text_view path_view() const { return text_view(path.text(), static_cast<int32_t>(path.length())); }

    tutf_buffer path;

private:
    // The path an operation works on: its own, or joined with child (in storage).
    text_view target(text_view child, tutf_buffer& storage) const;
};

// The path expanded against the current directory into out; false (nothing
// appended) when it cannot be expanded.
bool full_path_of(text_view path, tutf_buffer& out);
