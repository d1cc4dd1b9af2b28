// Directory listing: the entries of a directory that match a mask, filtered
// by kind and visibility and sorted, each with what the scan learned of it.
#pragma once
#include <windows.h>

#include <cstdint>

#include "core/tbuffer.h"
#include "core/tlocale.h"
#include "core/tsort.h"
#include "core/ttime.h"

// List flags.
constexpr uint32_t list_descending = 0x001;
constexpr uint32_t list_directories_last = 0x002;
constexpr uint32_t list_no_files = 0x004;
constexpr uint32_t list_no_directories = 0x008;
constexpr uint32_t list_by_time = 0x010;
constexpr uint32_t list_unsorted = 0x040;
constexpr uint32_t list_ungrouped = 0x080;
constexpr uint32_t list_mask_files_only = 0x100;
constexpr uint32_t list_first_only = 0x200;
constexpr uint32_t list_by_size = 0x400;
constexpr uint32_t list_no_hidden = 0x800;

// One listed entry: its name (the text) and what the scan found.
class tfile_entry : public tutf_buffer {
public:
    int64_t size = 0;
    date_time_record modified;
    uint32_t info = 0;
};

// The options of one listing; also the order of its entries.
class fileListOptions : public tcompare_ints {
public:
    fileListOptions(text_view mask, uint32_t flags);
    ~fileListOptions();

    int32_t compare(int32_t a, int32_t b, terror** error) override;
    // The array the indexes of compare name; sort_entries sets it. Each
    // entry's name is decoded to UTF-16 once here, so that a comparison
    // decodes nothing (without memory for them, each comparison decodes).
    void set_items(void** items, int32_t count);
    // Negative when a sorts before b; error is always set to none.
    int32_t compare_entries(const tfile_entry* a, const tfile_entry* b, terror** error);
    // Keeps or refuses a scanned entry; returns the entry to fill next (a
    // new one after keeping, null when none can be made; the same one after refusing).
    tfile_entry* accept(tfile_entry* entry, bool* added);

    uint32_t flags;
    tutf_buffer mask;
    tlocale* nameLocale;
    tptr_buffer entries;
    bool maskApplied;

private:
    void decode_names();
    // With the indexes of a and b among the items, their decoded names (-1: decode them now).
    int32_t compare_entries(const tfile_entry* a, const tfile_entry* b, terror** error, int32_t index_a,
                            int32_t index_b);

    void** items_ = nullptr;
    int32_t item_count_ = 0;
    // The names of items_, one after the other without terminators: item i
    // is name_starts_[i] up to name_starts_[i + 1]; empty when not decoded.
    twchar_buffer names_;
    tint_buffer name_starts_;
};

// The wildcard match of a name against a mask (ASCII letters without regard
// to case); a null mask or "*" matches every name.
bool matchesMask(text_view name, text_view mask);

// Fills an entry from find data: info, size, time (kept when it cannot be
// converted; in the zone given, read once for the whole listing) and name;
// false when out of memory.
bool fill_entry(tfile_entry& entry, const WIN32_FIND_DATAW& data, const local_zone* zone = nullptr);

// Sorts the entries in place as the options order them (stable); false
// without memory (the order then left as it was).
bool sort_entries(fileListOptions& options, tfile_entry** entries, int32_t count);

// The listing of directory (a path) for mask and flags: a new array of
// *count entries, null when none; the caller frees it with free_file_list.
tfile_entry** list_directory(text_view directory, text_view mask, uint32_t flags, int32_t* count);
void free_file_list(tfile_entry** entries, int32_t count);
