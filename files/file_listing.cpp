#include "files/file_listing.h"

#include <new>

#include "core/unique_win32.h"
#include "core/utf.h"
#include "files/file_info.h"
#include "files/file_paths.h"
#include "files/fs_calls.h"

namespace {

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Position of the last '.' of t[0..n), or n when there is none.
uint32_t last_dot(const char* t, uint32_t n)
{
    for (uint32_t i = n; i > 0; --i)
        if (t[i - 1] == '.')
            return i - 1;
    return n;
}

// Returns the first difference from year down to millisecond, so only the sign has meaning: 1
// March against 28 February of the same year gives 3 - 2 = 1, and the days are not reached.
int32_t compare_times(const date_time_record& a, const date_time_record& b)
{
    const int32_t fa[] = {a.year, a.month, a.day, a.hour, a.minute, a.second, a.millisecond};
    const int32_t fb[] = {b.year, b.month, b.day, b.hour, b.minute, b.second, b.millisecond};
    for (int i = 0; i < 7; ++i)
        if (fa[i] != fb[i])
            return fa[i] - fb[i];
    return 0;
}

bool is_dot_name(const tfile_entry& e)
{
    const char* t = e.text();
    return (t[0] == '.' && t[1] == 0) || (t[0] == '.' && t[1] == '.' && t[2] == 0);
}

} // namespace

// Walks the mask with p as the position in the name and never backtracks: a star jumps both sides
// to just after their last dots. For the mask *.txt and the name a.b.TXT, mask_dot is 1 and
// name_dot is 3, so the walk goes on with the mask's first t and p = 4, and ends with p = n = 7, a
// match.
bool matchesMask(text_view name_view, text_view mask_view)
{
    if (mask_view.is_null())
        return true;
    const char* mask = mask_view.text;
    uint32_t m = mask_view.size();
    const char* name = name_view.text ? name_view.text : "";
    uint32_t n = name_view.size();
    if (m == 1 && mask[0] == '*')
        return true;
    if (m == 0)
        return n == 0;
    uint32_t p = 0;
    bool free = false;
    for (uint32_t i = 0; i < m; ++i) {
        char c = mask[i];
        if (c == '?') {
            if (p >= n)
                return false;
            ++p;
        } else if (c == '*') {
            if (free)
                return true;
            uint32_t mask_dot = last_dot(mask, m);
            // Masks such as *, *. and *.* accept here, so a name without a dot still matches *.*.
            // The first two tests also keep mask_dot + 1 inside the mask.
            if (mask_dot == m || mask_dot == m - 1 || mask[mask_dot + 1] == '*')
                return true;
            uint32_t name_dot = last_dot(name, n);
            if (name_dot == n || name_dot < p)
                return false;
            // The star stands for the whole base name: go on after both last dots.
            i = mask_dot;
            p = name_dot + 1;
            free = true;
        } else {
            if (p >= n || ascii_lower(c) != ascii_lower(name[p]))
                return false;
            if (c == '.')
                free = true;
            ++p;
        }
    }
    // Characters left over in the name refuse it: ?.txt against a.txt2 ends with p = 5 and n = 6.
    return p == n;
}

// maskApplied tells accept that the scan pattern already carries the mask. With
// list_mask_files_only the pattern is *.* so that directories come through, and accept must test
// the files itself.
fileListOptions::fileListOptions(text_view m, uint32_t f)
    : flags(f), mask(m), nameLocale(system_locale()), maskApplied(!(f & list_mask_files_only))
{
    add_ref(nameLocale);
    entries.ensure(10);
}

// Deletes the entries still counted here; list_directory sets the count to 0 once its array has
// taken them over.
fileListOptions::~fileListOptions()
{
    for (uint32_t i = 0; i < entries.count; ++i)
        delete static_cast<tfile_entry*>(entries.items()[i]);
    release(nameLocale);
}

void fileListOptions::set_items(void** items, int32_t count)
{
    items_ = items;
    item_count_ = count;
    // Drops the old offsets first, so that compare falls back to the entries' own texts if
    // decoding gives up.
    name_starts_.count = 0;
    decode_names();
}

// One pass sizes all names, one allocation holds them, a second pass decodes;
// without the memory the names stay undecoded (count 0).
void fileListOptions::decode_names()
{
    if (!items_ || item_count_ < 2 || !name_starts_.ensure(static_cast<uint32_t>(item_count_) + 1))
        return;
    int32_t* starts = name_starts_.items();
    uint64_t total = 0;
    for (int32_t i = 0; i < item_count_; ++i) {
        auto* e = static_cast<const tfile_entry*>(items_[i]);
        // Names of 5 and 3 units give the starts 0, 5 and 8. The sum is kept in 64 bits and
        // checked, so each stored offset fits an int32_t.
        starts[i] = static_cast<int32_t>(total);
        total += utf16_length_of(e->text(), e->length());
        if (total > INT32_MAX)
            return;
    }
    starts[item_count_] = static_cast<int32_t>(total);
    if (!names_.ensure(static_cast<uint32_t>(total) + 1))
        return;
    for (int32_t i = 0; i < item_count_; ++i) {
        auto* e = static_cast<const tfile_entry*>(items_[i]);
        decode_modified_utf8(e->text(), e->length(), names_.units() + starts[i]);
    }
    // Set last, because compare takes a nonzero count as proof that all names are decoded.
    name_starts_.count = static_cast<uint32_t>(item_count_) + 1;
}

int32_t fileListOptions::compare(int32_t a, int32_t b, terror** error)
{
    if (!items_ || a < 0 || b < 0 || a >= item_count_ || b >= item_count_)
        return 0;
    return compare_entries(static_cast<tfile_entry*>(items_[a]), static_cast<tfile_entry*>(items_[b]), error,
                           name_starts_.count ? a : -1, b);
}

int32_t fileListOptions::compare_entries(const tfile_entry* a, const tfile_entry* b, terror** error)
{
    return compare_entries(a, b, error, -1, -1);
}

int32_t fileListOptions::compare_entries(const tfile_entry* a, const tfile_entry* b, terror** error, int32_t index_a,
                                         int32_t index_b)
{
    if (error)
        *error = nullptr;
    bool dir_a = (a->info & info_directory) != 0;
    bool dir_b = (b->info & info_directory) != 0;
    // The grouping is decided before size, time or name. list_descending is not looked at here;
    // sort_entries hands it to the sorter.
    if (!(flags & list_ungrouped) && dir_a != dir_b) {
        int32_t c = dir_a ? -1 : 1;
        return (flags & list_directories_last) ? -c : c;
    }
    // Compared rather than subtracted, since a 64-bit difference need not fit the int32_t result.
    // Equal sizes fall through to the time or name.
    if (!dir_a && (flags & list_by_size) && a->size != b->size)
        return a->size > b->size ? 1 : -1;
    if (dir_a || !(flags & list_by_time)) {
        if (index_a < 0)
            return nameLocale->compare_narrow(a->text(), static_cast<int32_t>(a->length()), b->text(),
                                              static_cast<int32_t>(b->length()), compare_ignore_case);
        const int32_t* starts = name_starts_.items();
        const wchar_t* names = names_.units();
        return nameLocale->compare_wide(names + starts[index_a], starts[index_a + 1] - starts[index_a],
                                        names + starts[index_b], starts[index_b + 1] - starts[index_b],
                                        compare_ignore_case);
    }
    return compare_times(a->modified, b->modified);
}

// After keeping, the entry belongs to entries and the returned one to the caller; after refusing,
// the caller still owns what it passed. A null return can follow a kept entry, so added must be
// read separately.
tfile_entry* fileListOptions::accept(tfile_entry* entry, bool* added)
{
    if (added)
        *added = false;
    if (is_dot_name(*entry))
        return entry;
    if ((flags & list_no_hidden) && (entry->info & info_hidden))
        return entry;
    if (entry->info & info_directory) {
        if (!(flags & list_mask_files_only) && (flags & list_no_directories))
            return entry;
    } else {
        if (flags & list_no_files)
            return entry;
        if (!maskApplied && mask.length() &&
            !matchesMask(text_view(entry->text(), static_cast<int32_t>(entry->length())),
                         text_view(mask.text(), static_cast<int32_t>(mask.length()))))
            return entry;
    }
    if (!entries.append_pointer(entry))
        return entry;
    if (added)
        *added = true;
    return new (std::nothrow) tfile_entry;
}

bool fill_entry(tfile_entry& entry, const WIN32_FIND_DATAW& data, const local_zone* zone)
{
    entry.info = info_flags_of(data.dwFileAttributes);
    entry.size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    file_time_to_record(data.ftLastWriteTime, entry.modified, zone);
    // A refused entry is filled again, so its old name must go before the new one is appended.
    entry.reset_text();
    return entry.append_utf16(data.cFileName);
}

bool sort_entries(fileListOptions& options, tfile_entry** list, int32_t count)
{
    if (count < 2)
        return true;
    options.set_items(reinterpret_cast<void**>(list), count);
    tindex_sorter sorter;
    return sorter.sort(&options, reinterpret_cast<void**>(list), count,
                       (options.flags & list_descending) != 0);
}

tfile_entry** list_directory(text_view directory, text_view mask, uint32_t flags, int32_t* count)
{
    *count = 0;
    if (mask.is_null() || mask.size() == 0)
        mask = text_view("*.*");
    fileListOptions options(mask, flags);
    tutf_buffer pattern;
    if (!append_joined_path(pattern, directory, (flags & list_mask_files_only) ? text_view("*.*") : mask))
        return nullptr;

    tfile_entry* spare = new (std::nothrow) tfile_entry;
    if (!spare)
        return nullptr;
    // Read for each listing: the zone may change while the process runs.
    const local_zone zone(fs_get_time_zone_information);
    WIN32_FIND_DATAW data;
    unique_hfind scan(fs_find_first_file(text_view(pattern.text(), static_cast<int32_t>(pattern.length())), &data));
    if (scan) {
        do {
            if (!fill_entry(*spare, data, &zone))
                continue;
            bool added = false;
            spare = options.accept(spare, &added);
            if (!spare || (added && (flags & list_first_only)))
                break;
        } while (fs_find_next_file(scan.get(), &data));
    }
    DWORD saved = GetLastError();
    scan.reset();
    delete spare;

    int32_t n = static_cast<int32_t>(options.entries.count);
    tfile_entry** list = nullptr;
    if (n > 0) {
        list = new (std::nothrow) tfile_entry*[n];
        if (list) {
            for (int32_t i = 0; i < n; ++i)
                list[i] = static_cast<tfile_entry*>(options.entries.items()[i]);
            options.entries.count = 0;
            *count = n;
            if (!(flags & (list_first_only | list_unsorted)))
                sort_entries(options, list, n);
        }
    }
    SetLastError(saved);
    return list;
}

void free_file_list(tfile_entry** list, int32_t count)
{
    if (!list)
        return;
    for (int32_t i = 0; i < count; ++i)
        delete list[i];
    delete[] list;
}
