// Listing a directory of 10,000 files sorted by name through tfile's
// listFiles, against a raw FindFirstFileW/FindNextFileW loop plus a stable
// sort of the names with CompareStringW ignoring case, for tools/bench. The
// directory is the program's argument (tools/bench makes it).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/bench/bench_timing.h"
#include "files/file_listing.h"
#include "files/tfile.h"

namespace {

// Stores the name, attributes, size and time of each file, the find data that fill_entry also
// reads, so that both sides do comparable work.
struct raw_entry {
    std::wstring name;
    DWORD attributes;
    uint64_t size;
    FILETIME written;
};

size_t raw_listing(const std::wstring& dir, bool sorted = true)
{
    std::vector<raw_entry> entries;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"\\*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        // The names . and .. are skipped as accept does, or the two counts compared in main would
        // differ. In a do-while loop continue still runs the condition, so the scan moves on.
        if (data.cFileName[0] == L'.' &&
            (data.cFileName[1] == 0 || (data.cFileName[1] == L'.' && data.cFileName[2] == 0)))
            continue;
        entries.push_back({data.cFileName, data.dwFileAttributes,
                           (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow, data.ftLastWriteTime});
    } while (FindNextFileW(find, &data));
    FindClose(find);
    if (sorted)
        std::stable_sort(entries.begin(), entries.end(), [](const raw_entry& a, const raw_entry& b) {
        // Equal names give false both ways, which stable_sort needs; such names keep their scan
        // order.
        return CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, a.name.c_str(), int(a.name.size()),
                              b.name.c_str(), int(b.name.size())) == CSTR_LESS_THAN;
    });
    return entries.size();
}

size_t our_listing(const char* dir, uint32_t flags = 0)
{
    tfile directory{text_view(dir)};
    int32_t count = 0;
    tfile_entry** entries = directory.listFiles(text_view("*.*"), flags, &count);
    // Freeing belongs to the measured call, as the vector's destruction does in raw_listing. The
    // count starts at 0, so a null list is reported as empty.
    free_file_list(entries, count);
    return size_t(count);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: listing_bench DIRECTORY\n");
        return 2;
    }
    const char* dir = argv[1];
    tunicode_buffer wide{text_view(dir)};
    std::wstring wdir(wide.text(), wide.length());
    size_t ours_count = our_listing(dir), raw_count = raw_listing(wdir);
    // Timings mean something only if both sides list the same number of entries, so this check
    // comes before any measuring; an empty or unreadable directory also ends here.
    if (ours_count != raw_count || ours_count == 0) {
        std::fprintf(stderr, "listings differ: %zu entries against %zu\n", ours_count, raw_count);
        return 1;
    }
    // Adding each count to sink keeps the result of the call in use.
    compare_calls({"listFiles, 10,000 entries by name", "FindFirstFileW loop + CompareStringW sort", bench_kind::cost,
                   "<= 1.3"},
                  [&] { sink += our_listing(dir); }, [&] { sink += raw_listing(wdir); });
    // Where a listing's time goes: the scan alone, without either sort.
    compare_calls({"listFiles, 10,000 entries unsorted", "FindFirstFileW loop", bench_kind::cost, nullptr},
                  [&] { sink += our_listing(dir, list_unsorted); }, [&] { sink += raw_listing(wdir, false); });
    return 0;
}
