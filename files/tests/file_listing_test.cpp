// Directory listing: the mask match, the order of entries, and listings of
// real directories with each flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/file_listing.h"
#include "files/fs_calls.h"
#include "files/tests/file_test_dir.h"
#include "files/tfile.h"

namespace {

// Checks matchesMask and sort_entries on data made in memory, then tfile::listFiles on real
// directories. The first tests need no disk: sorted_names builds entries, sorts them and gives
// back their names. The Listing fixture builds on scratch_dir, so its tests run in a fresh
// directory, and its list helper copies the names out of the native array before freeing it. Most
// checks are tables of flags and expected names, compared in order.
struct mask_case {
    const char* mask;
    const char* name;
    bool matches;
};

TEST(MatchesMask, Table)
{
    // A star also stands for nothing, so "ab*.txt" takes "ab.txt", while a question mark needs one
    // character. "*.*" is special and takes names without a dot, but "a.*" still refuses "ab".
    // Case is ignored for ASCII letters only: "*.TXT" takes "a.txt", yet a capital E with acute
    // does not match the small one.
    const mask_case cases[] = {
        {"*.txt", "a.txt", true},     {"*.txt", "a.b.txt", true},   {"*.txt", "a.txt.bak", false},
        {"a*", "a", true},            {"a*", "abc", true},          {"a*", "ba", false},
        {"?b.c", "ab.c", true},       {"?b.c", "b.c", false},       {"*.*", "noext", true},
        {"*.*", "a.b", true},         {"*", "anything.x", true},    {"", "", true},
        {"", "a", false},             {"*.TXT", "a.txt", true},     {"A.TXT", "a.txt", true},
        {"*.txt", "txt", false},      {"a?", "a", false},           {"a?c", "a.c", true},
        {"a.*", "a.b", true},         {"a.*", "ab", false},         {"ab*.txt", "ab.txt", true},
        {"abc*.txt", "ab.txt", false}, {"*.t?t", "x.tzt", true},    {"*.t*", "x.tar", true},
        {"x.txt", "x.txtx", false},   {"*.txt", ".txt", true},      {"\xc3\xa9*", "\xc3\xa9t\xc3\xa9", true},
        {"\xc3\x89*", "\xc3\xa9t\xc3\xa9", false},
    };
    for (const mask_case& c : cases)
        EXPECT_EQ(matchesMask(text_view(c.name), text_view(c.mask)), c.matches)
            << "mask " << c.mask << " name " << c.name;
    // A mask that is missing altogether, a default text_view, filters nothing out.
    EXPECT_TRUE(matchesMask(text_view("any"), text_view()));
}

// Entries made in memory, in "scan order".
struct entry_spec {
    const char* name;
    bool directory;
    int64_t size;
    int day;
};

// Builds one heap entry for each spec, sorts the pointers with the given flags and returns the
// names in the order found. The mask in the options plays no part in what is expected here.
std::vector<std::string> sorted_names(const std::vector<entry_spec>& specs, uint32_t flags)
{
    fileListOptions options(text_view("*.*"), flags);
    std::vector<tfile_entry*> list;
    for (const entry_spec& s : specs) {
        auto* e = new tfile_entry;
        e->append_text(s.name);
        e->info = s.directory ? (info_exists | info_directory) : (info_exists | info_file);
        e->size = s.size;
        // Year and month are the same for every entry, so an order by time rests on the day in the
        // spec.
        e->modified.year = 2020;
        e->modified.month = 1;
        e->modified.day = s.day;
        list.push_back(e);
    }
    // EXPECT_TRUE and not ASSERT_TRUE, which cannot be used in a function that returns a value.
    // After a failed sort the loop below still deletes the entries.
    EXPECT_TRUE(sort_entries(options, list.data(), static_cast<int32_t>(list.size())));
    std::vector<std::string> names;
    // Each name is copied into a std::string before its entry is deleted.
    for (tfile_entry* e : list) {
        names.push_back(e->text());
        delete e;
    }
    return names;
}

using names = std::vector<std::string>;

TEST(ListOrder, GroupsNamesSizesAndTimes)
{
    // Sizes and days disagree with the names on purpose. a.txt and C.txt both have 10 bytes, so by
    // size the name decides and a.txt leads; by time C.txt leads, being of day 1 against day 2.
    const std::vector<entry_spec> specs = {
        {"b.txt", false, 30, 3}, {"Zdir", true, 0, 1},      {"a.txt", false, 10, 2},
        {"C.txt", false, 10, 1}, {"adir", true, 0, 5},      {"d.txt", false, 30, 4},
    };
    struct order_case {
        uint32_t flags;
        names expected;
    };
    // Descending turns the grouping round as well. By time with directories last the order is C,
    // a, b, d, adir, Zdir; reversed, it is Zdir, adir, d, b, a, C, so the directories come first
    // after all.
    const order_case cases[] = {
        // Directories first, each group by name ignoring case.
        {0, {"adir", "Zdir", "a.txt", "b.txt", "C.txt", "d.txt"}},
        {list_directories_last, {"a.txt", "b.txt", "C.txt", "d.txt", "adir", "Zdir"}},
        // The whole order reversed, directories last.
        {list_descending, {"d.txt", "C.txt", "b.txt", "a.txt", "Zdir", "adir"}},
        {list_ungrouped, {"a.txt", "adir", "b.txt", "C.txt", "d.txt", "Zdir"}},
        // By size, equal sizes by name; directories by name.
        {list_by_size, {"adir", "Zdir", "a.txt", "C.txt", "b.txt", "d.txt"}},
        // Files by time; directories still by name.
        {list_by_time, {"adir", "Zdir", "C.txt", "a.txt", "b.txt", "d.txt"}},
        {list_by_size | list_by_time, {"adir", "Zdir", "C.txt", "a.txt", "b.txt", "d.txt"}},
        {list_by_time | list_directories_last | list_descending,
         {"Zdir", "adir", "d.txt", "b.txt", "a.txt", "C.txt"}},
    };
    for (const order_case& c : cases)
        EXPECT_EQ(sorted_names(specs, c.flags), c.expected) << "flags " << c.flags;
}

TEST(ListOrder, EqualEntriesKeepScanOrder)
{
    // Same name ignoring case, same size: the scan order stays, also descending.
    const std::vector<entry_spec> specs = {
        {"x", false, 5, 1}, {"X", false, 5, 1}, {"a", false, 5, 1}, {"x", false, 5, 2}};
    // The names keep their case in the result, so an X that changed places with either x would
    // show. The last x is a day younger but still ties, as none of these flags sorts by time.
    EXPECT_EQ(sorted_names(specs, 0), (names{"a", "x", "X", "x"}));
    EXPECT_EQ(sorted_names(specs, list_descending), (names{"x", "X", "x", "a"}));
    EXPECT_EQ(sorted_names(specs, list_by_size), (names{"a", "x", "X", "x"}));
}

TEST(ListOrder, NamesDecodedOnceSortAsEachComparisonDecodingThem)
{
    // Names of many lengths and forms (two- and three-byte sequences, a
    // stray byte, the empty name): the sorted list is in the order the
    // pointer comparison, which decodes both names itself, gives.
    const char* const forms[] = {"b", "\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", "a", "\xe4\xb8\x9c\xe4\xba\xac",
                                 "", "\x80x", "zz", "Zebra.txt", "a.txt", "\xc3\xbc", "u", "A"};
    std::vector<tfile_entry*> list;
    for (int i = 0; i < 60; ++i) {
        auto* e = new tfile_entry;
        // 7 and 13 have no common factor, so any 13 entries in a row use each form once: i = 0, 1,
        // 2 give forms 0, 7, 1. With the digit i % 5 added, a pair of form and digit would first
        // repeat after 65 entries, more than the 60 made.
        e->append_text(forms[(i * 7) % 13]);
        e->append_number(i % 5);
        e->info = (i % 9 == 0) ? (info_exists | info_directory) : (info_exists | info_file);
        list.push_back(e);
    }
    // The same list is sorted again in each round, so the later rounds start from the order the
    // one before left.
    for (uint32_t flags : {0u, list_descending, list_ungrouped}) {
        fileListOptions options(text_view("*.*"), flags);
        ASSERT_TRUE(sort_entries(options, list.data(), static_cast<int32_t>(list.size())));
        for (size_t i = 1; i < list.size(); ++i) {
            // compare_entries is expected to give the ascending sign even when the options say
            // descending, which is why the test below flips it. Zero passes both ways, since names
            // that differ only in case can tie.
            int32_t c = options.compare_entries(list[i - 1], list[i], nullptr);
            EXPECT_TRUE((flags & list_descending) ? c >= 0 : c <= 0)
                << "flags " << flags << ": " << list[i - 1]->text() << " before " << list[i]->text();
        }
    }
    for (tfile_entry* e : list)
        delete e;
}

class Listing : public file_test::scratch_dir {
protected:
    // Lists root, or the named directory under it, and returns the names in the order listFiles
    // gave them.
    names list(const char* mask, uint32_t flags, const std::string& dir = "")
    {
        tfile directory(text_view((dir.empty() ? root : at(dir)).c_str()));
        // Starts at -1 so that a count left unwritten shows: a null array would then not agree
        // with count == 0 below.
        int32_t count = -1;
        tfile_entry** entries = directory.listFiles(text_view(mask), flags, &count);
        names out;
        for (int32_t i = 0; i < count; ++i)
            out.push_back(entries[i]->text());
        // An empty listing must be a null array, not an allocated one without entries.
        EXPECT_EQ(entries == nullptr, count == 0);
        free_file_list(entries, count);
        return out;
    }
    // Other.txt is a directory with a file's name, so a "*.txt" mask shows whether it is applied
    // to directories. The four files differ in size, which leaves the order by size no ties.
    void make_tree()
    {
        make_dir("sub");
        make_dir("Other.txt");
        make_dir("hidden_dir", FILE_ATTRIBUTE_HIDDEN);
        make_file("b.txt", 5);
        make_file("A.TXT", 1);
        make_file("c.dat", 9);
        make_file("secret.txt", 3, FILE_ATTRIBUTE_HIDDEN);
    }
};

TEST_F(Listing, FlagsFilterTheEntries)
{
    make_tree();
    struct flag_case {
        const char* mask;
        uint32_t flags;
        names expected;
    };
    // With list_mask_files_only, list_no_directories has no effect: the row with both still
    // expects all three directories. The row by size, descending, runs 9, 5, 3, 1 bytes.
    const flag_case cases[] = {
        {"*.*", 0, {"hidden_dir", "Other.txt", "sub", "A.TXT", "b.txt", "c.dat", "secret.txt"}},
        {nullptr, 0, {"hidden_dir", "Other.txt", "sub", "A.TXT", "b.txt", "c.dat", "secret.txt"}},
        {"", 0, {"hidden_dir", "Other.txt", "sub", "A.TXT", "b.txt", "c.dat", "secret.txt"}},
        // The scan's own mask also filters directories.
        {"*.txt", 0, {"Other.txt", "A.TXT", "b.txt", "secret.txt"}},
        // Every directory, files by the mask.
        {"*.txt", list_mask_files_only, {"hidden_dir", "Other.txt", "sub", "A.TXT", "b.txt", "secret.txt"}},
        {"*.txt", list_mask_files_only | list_no_directories,
         {"hidden_dir", "Other.txt", "sub", "A.TXT", "b.txt", "secret.txt"}},
        {"*.*", list_no_hidden, {"Other.txt", "sub", "A.TXT", "b.txt", "c.dat"}},
        {"*.*", list_no_files, {"hidden_dir", "Other.txt", "sub"}},
        {"*.*", list_no_directories, {"A.TXT", "b.txt", "c.dat", "secret.txt"}},
        {"*.*", list_no_files | list_no_directories, {}},
        {"*.txt", list_directories_last | list_no_hidden, {"A.TXT", "b.txt", "Other.txt"}},
        {"*.*", list_by_size | list_no_directories | list_descending, {"c.dat", "b.txt", "secret.txt", "A.TXT"}},
        {"nothing*", 0, {}},
    };
    for (const flag_case& c : cases)
        EXPECT_EQ(list(c.mask, c.flags), c.expected) << (c.mask ? c.mask : "(null)") << " flags " << c.flags;
}

TEST_F(Listing, FirstOnlyAndScanOrder)
{
    make_tree();
    names first = list("*.*", list_first_only);
    ASSERT_EQ(first.size(), 1u);
    // Which entry comes first is up to the file system, so the test only rules out the two dot
    // entries, which a raw scan also reports.
    EXPECT_NE(first[0], ".");
    EXPECT_NE(first[0], "..");
    EXPECT_EQ(list("*.dat", list_first_only), names{"c.dat"});
    EXPECT_TRUE(list("*.none", list_first_only).empty());

    // Unsorted: the order the directory scan gives.
    names scan;
    WIN32_FIND_DATAW data;
    // FindFirstFileW already fills in the first record, hence the do loop that reads before it
    // advances.
    HANDLE find = FindFirstFileW((root_w + L"\\*.*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        std::string n = file_test::narrow(data.cFileName);
        if (n != "." && n != "..")
            scan.push_back(n);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    EXPECT_EQ(list("*.*", list_unsorted), scan);
}

TEST_F(Listing, EntriesCarryWhatTheScanFound)
{
    make_file("one.bin", 1234, FILE_ATTRIBUTE_READONLY);
    make_dir("d");
    set_day("one.bin", 17);
    tfile directory(text_view(root.c_str()));
    int32_t count = 0;
    // With directories last, the file is entry 0 and the directory entry 1.
    tfile_entry** entries = directory.listFiles(text_view("*"), list_directories_last, &count);
    ASSERT_EQ(count, 2);
    const tfile_entry& f = *entries[0];
    EXPECT_STREQ(f.text(), "one.bin");
    EXPECT_EQ(f.size, 1234);
    // Compared whole, so a stray extra flag fails as well as a missing one.
    EXPECT_EQ(f.info, info_exists | info_file | info_read_only);
    // The file was stamped at noon UTC. The local hour depends on the zone of the run and is left
    // unchecked.
    EXPECT_EQ(f.modified.year, 2020);
    EXPECT_EQ(f.modified.month, 3);
    EXPECT_EQ(f.modified.day, 17);
    EXPECT_EQ(f.modified.day_of_week, 2); // 17 March 2020 was a Tuesday
    EXPECT_EQ(entries[1]->info, info_exists | info_directory);
    EXPECT_EQ(entries[1]->size, 0);
    free_file_list(entries, count);
    SetFileAttributesW(file_test::widen(at("one.bin")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The zone a stand-in gives: one offset all year, counting its reads.
LONG standin_bias = 0;
int zone_reads = 0;
DWORD WINAPI standin_zone(TIME_ZONE_INFORMATION* zone)
{
    ++zone_reads;
    *zone = TIME_ZONE_INFORMATION{};
    zone->Bias = standin_bias;
    return TIME_ZONE_ID_UNKNOWN;
}

// Each listing reads the zone once, then: a zone changed while the process
// runs shows in the next listing's times.
TEST_F(Listing, EachListingReadsTheZoneOnce)
{
    for (const char* name : {"a", "b", "c"}) {
        make_file(name, 1);
        set_day(name, 17); // 17 March 2020, 12:00 UTC
    }
    fs_api api = fs_system_api();
    api.get_time_zone_information = standin_zone;
    fs_use_api(&api);
    struct zone_case {
        LONG bias;
        int day, hour;
    } zones[] = {{-540, 17, 21}, {300, 17, 7}, {-780, 18, 1}, {0, 17, 12}};
    for (const zone_case& z : zones) {
        standin_bias = z.bias;
        zone_reads = 0;
        tfile directory(text_view(root.c_str()));
        int32_t count = 0;
        tfile_entry** entries = directory.listFiles(text_view("*"), 0, &count);
        EXPECT_EQ(1, zone_reads) << "bias " << z.bias;
        ASSERT_EQ(3, count);
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(z.day, entries[i]->modified.day) << "bias " << z.bias;
            EXPECT_EQ(z.hour, entries[i]->modified.hour) << "bias " << z.bias;
        }
        free_file_list(entries, count);
    }
    fs_use_api(nullptr);
}

TEST_F(Listing, MissingDirectoryAndDotsOnly)
{
    // A missing directory reads like an empty one: the helper also expects a null array and a
    // count of 0.
    EXPECT_TRUE(list("*.*", 0, "missing").empty());
    make_dir("empty");
    EXPECT_TRUE(list("*.*", 0, "empty").empty());
    // This flag lets directories through whatever the mask, so the dot entries must be dropped by
    // a check of their own.
    EXPECT_TRUE(list("*", list_mask_files_only, "empty").empty());
}

} // namespace
