// The PE resource reader against damaged files: cut, with tables past the
// end, directories that loop or overlap, huge counts and random bytes. Each
// is refused or read; none crashes, hangs or reads past the file (run under
// the address and undefined behaviour sanitizers). What it reads, the writer
// writes into a copy that reads back the same.
//
//   pe_fuzz SEED.exe... (well-formed PE files with resources)
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <tuple>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pe_file.h"

namespace {

int failures = 0;

void check(bool ok, const std::string& what)
{
    if (!ok && ++failures <= 30)
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
}

uint32_t get32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}
void set16(std::string& s, size_t at, uint32_t v) { s[at] = char(v), s[at + 1] = char(v >> 8); }
void set32(std::string& s, size_t at, uint32_t v) { set16(s, at, v & 0xffff), set16(s, at + 2, v >> 16); }

// Where a seed keeps what the cases damage.
struct seed_layout {
    size_t sections = 0, count_at = 0;  // section table, NumberOfSections
    size_t root = 0;                    // file offset of the resource directory
    size_t rsrc_header = 0;             // the header of its section
    size_t data_end = 0;                // the end of the last byte the directory points to
};

bool layout_of(const std::string& s, seed_layout& l)
{
    size_t nt = get32(s, 0x3c), file_header = nt + 4, optional = nt + 24;
    bool plus = uint8_t(s[optional]) == 0x0b && uint8_t(s[optional + 1]) == 0x02;
    l.count_at = file_header + 2;
    l.sections = optional + (uint8_t(s[file_header + 16]) | uint8_t(s[file_header + 17]) << 8);
    uint32_t rva = get32(s, optional + (plus ? 112 : 96) + 16);
    unsigned count = uint8_t(s[l.count_at]) | uint8_t(s[l.count_at + 1]) << 8;
    for (unsigned i = 0; i < count; ++i) {
        size_t h = l.sections + 40 * i;
        uint32_t va = get32(s, h + 12), raw = get32(s, h + 16), at = get32(s, h + 20);
        if (rva >= va && rva - va < raw) {
            l.root = at + (rva - va);
            l.rsrc_header = h;
            return true;
        }
    }
    return false;
}

std::string read_whole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Read, and when read, written and read back the same.
bool survives(const std::string& image, const std::string& what)
{
    std::vector<resource_item> items;
    std::string error = read_pe_resources(image, items);
    if (!error.empty()) {
        check(items.empty(), what + ": refused, yet items were given");
        return false;
    }
    uint64_t total = 0;
    for (const auto& item : items)
        total += item.bytes.size();
    check(total <= image.size(), what + ": more resource bytes than the file holds");
    return true;
}

std::map<std::tuple<std::string, std::string, unsigned>, std::string> as_set(const std::vector<resource_item>& items)
{
    std::map<std::tuple<std::string, std::string, unsigned>, std::string> set;
    for (const auto& item : items)
        set[{item.type, item.name, item.language}] = item.bytes;
    return set;
}

void round_trip(const std::string& image, const std::string& what)
{
    std::vector<resource_item> items, again;
    if (!read_pe_resources(image, items).empty())
        return;
    std::string copy;
    if (!write_pe_resources(image, items, copy).empty())
        return;  // refused: fine, as long as nothing broke
    std::string error = read_pe_resources(copy, again);
    check(error.empty(), what + ": the written copy is refused: " + error);
    check(as_set(items) == as_set(again), what + ": the written copy reads back otherwise");
}

void fuzz(const std::string& path)
{
    const int failures_before = failures;
    std::string seed = read_whole(path);
    std::vector<resource_item> items;
    std::string error = read_pe_resources(seed, items);
    if (error.empty() && items.empty()) {
        // A file without resources: fuzz it with some given, named and numbered.
        const std::vector<resource_item> given = {{"TEXT", "CONFIG", 0, "UseJavaVM=true"},
                                                  {"TEXT", "LAUNCHLINE", 0, "Zorbit.nuv"},
                                                  {"SPLASHSCREEN", "SMALL", 0, std::string(3000, 'b')},
                                                  {"#16", "#1", 0x409, std::string(300, 'v')},
                                                  {"#24", "#1", 0, "<assembly/>"}};
        std::string with;
        error = write_pe_resources(seed, given, with);
        check(error.empty(), path + ": resources cannot be added: " + error);
        seed = with;
        error = read_pe_resources(seed, items);
        check(as_set(items) == as_set(given), path + ": the resources added read back otherwise");
    }
    check(error.empty() && !items.empty(), path + ": the seed is not read: " + error);
    seed_layout l;
    check(layout_of(seed, l), path + ": no resource section");
    if (failures > failures_before)
        return;
    for (const auto& item : items) {
        size_t at = seed.find(item.bytes);  // each seed's resources are distinct enough
        if (at != std::string::npos)
            l.data_end = std::max(l.data_end, at + item.bytes.size());
    }
    round_trip(seed, path);

    // Cut anywhere before the last byte the directory needs: refused.
    // Every byte of the headers, every 7th around the directory, else every 4093rd.
    for (size_t cut = 0; cut < seed.size();
         cut += cut < 4096 ? 1 : cut + 64 >= l.root && cut < l.root + 4096 ? 7 : 4093) {
        std::string what = path + " cut at " + std::to_string(cut);
        bool read = survives(seed.substr(0, cut), what);
        if (cut < l.data_end)
            check(!read, what + ": read although its resources are cut");
    }

    struct damage {
        const char* what;
        void (*apply)(std::string&, const seed_layout&);
    };
    const damage cases[] = {
        {"section count 0xffff", [](std::string& s, const seed_layout& l) { set16(s, l.count_at, 0xffff); }},
        {"resource section's raw data past the end",
         [](std::string& s, const seed_layout& l) { set32(s, l.rsrc_header + 20, 0xfffffff0u); }},
        {"resource section's raw size past the end",
         [](std::string& s, const seed_layout& l) { set32(s, l.rsrc_header + 16, 0x7ffffff0u); }},
        {"root of 0xffff id entries", [](std::string& s, const seed_layout& l) { set16(s, l.root + 14, 0xffff); }},
        {"root of 0xffff named entries", [](std::string& s, const seed_layout& l) { set16(s, l.root + 12, 0xffff); }},
        {"first type points back at the root",
         [](std::string& s, const seed_layout& l) { set32(s, l.root + 16 + 4, 0x80000000u); }},
        {"every type shares the first type's names",
         [](std::string& s, const seed_layout& l) {
             unsigned n = (uint8_t(s[l.root + 12]) | uint8_t(s[l.root + 13]) << 8) +
                          (uint8_t(s[l.root + 14]) | uint8_t(s[l.root + 15]) << 8);
             for (unsigned i = 1; i < n; ++i)
                 set32(s, l.root + 16 + 8 * i + 4, get32(s, l.root + 16 + 4));
             if (n < 2)  // one type: give the root a second entry, the same
                 set16(s, l.root + 14, 2), s.replace(l.root + 24, 8, s.substr(l.root + 16, 8));
         }},
        {"a name directory points at itself",
         [](std::string& s, const seed_layout& l) {
             uint32_t names = get32(s, l.root + 16 + 4) & 0x7fffffff;
             set32(s, l.root + names + 16 + 4, 0x80000000u | names);
         }},
        {"a data entry past the section",
         [](std::string& s, const seed_layout& l) {
             uint32_t names = get32(s, l.root + 16 + 4) & 0x7fffffff;
             uint32_t languages = get32(s, l.root + names + 16 + 4) & 0x7fffffff;
             set32(s, l.root + languages + 16 + 4, 0x7ffffff0u);
         }},
        {"a data entry of 4 GiB",
         [](std::string& s, const seed_layout& l) {
             uint32_t names = get32(s, l.root + 16 + 4) & 0x7fffffff;
             uint32_t languages = get32(s, l.root + names + 16 + 4) & 0x7fffffff;
             uint32_t entry = get32(s, l.root + languages + 16 + 4);
             set32(s, l.root + entry + 4, 0xffffffffu);
         }},
        {"a name of 0xffff characters",
         [](std::string& s, const seed_layout& l) {
             // The first type named by a string of 0xffff characters that
             // starts two bytes before the section's end.
             size_t section_end = get32(s, l.rsrc_header + 20) + get32(s, l.rsrc_header + 16);
             set32(s, l.root + 16, 0x80000000u | uint32_t(section_end - 2 - l.root));
             set16(s, section_end - 2, 0xffff);
         }},
    };
    // Alignments: the loader's rule, refused or read alike by both tools.
    struct alignments {
        uint32_t section, file;
        bool loadable;
    };
    const alignments rows[] = {
        {0x40000000, 0x40000000, false}, {0x80000000, 0x80000000, false}, {0x1000, 0x2000, false},
        {0x1800, 0x200, false},          {0x1000, 0x300, false},          {0x40000, 0x20000, false},
        {0x800, 0x200, false},           {0x1000, 0x100, false},          {0, 0x200, false},
        {0x1000, 0, false},              {0x1000, 0x200, true},           {0x200, 0x200, true},
        {0x10000, 0x10000, true},        {0x2000, 0x1000, true},
    };
    size_t optional = get32(seed, 0x3c) + 24;
    for (const auto& row : rows) {
        std::string image = seed;
        set32(image, optional + 32, row.section);
        set32(image, optional + 36, row.file);
        std::string what = path + ": section alignment " + std::to_string(row.section) + ", file alignment " +
                           std::to_string(row.file);
        check(survives(image, what) == row.loadable, what + (row.loadable ? ": refused" : ": not refused"));
        round_trip(image, what);
    }
    // A name that starts with # would read as a number: "#ABC".
    {
        std::string image = seed;
        size_t section_end = get32(image, l.rsrc_header + 20) + get32(image, l.rsrc_header + 16);
        size_t name = section_end - 10;
        set32(image, l.root + 16, 0x80000000u | uint32_t(name - l.root));
        set16(image, name, 4);
        for (int i = 0; i < 4; ++i)
            set16(image, name + 2 + 2 * size_t(i), uint8_t("#ABC"[i]));
        check(!survives(image, path + ": a type named #ABC"), path + ": a type named #ABC: not refused");
    }
    for (const auto& c : cases) {
        std::string damaged = seed;
        c.apply(damaged, l);
        std::string what = path + ": " + c.what;
        check(!survives(damaged, what), what + ": not refused");
        round_trip(damaged, what);
    }

    // Random bytes in the headers and the resource directory, a fixed seed
    // so that a failure comes back.
    std::mt19937 random(20261221);
    std::string image = seed;
    const int rounds = 4000;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::pair<size_t, char>> changed;
        int n = 1 + int(random() % 8);
        for (int k = 0; k < n; ++k) {
            size_t region = random() % 2 ? 0 : l.root;
            size_t span = region ? std::min<size_t>(l.data_end - l.root, 4096) : 1024;
            size_t at = region + random() % span;
            changed.emplace_back(at, image[at]);
            image[at] = char(random() % 3 ? random() : random() % 2 ? 0xff : 0);
        }
        std::string what = path + " random round " + std::to_string(round);
        if (survives(image, what) && round % 8 == 0)
            round_trip(image, what);
        for (auto it = changed.rbegin(); it != changed.rend(); ++it)
            image[it->first] = it->second;
    }
    std::printf("%s: %zu resources; cut, %zu kinds of damage and %d random rounds survived\n", path.c_str(),
                items.size(), sizeof cases / sizeof cases[0], rounds);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pe_fuzz SEED.exe...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i)
        fuzz(argv[i]);
    if (failures)
        std::fprintf(stderr, "%d failures\n", failures);
    else
        std::printf("PASS\n");
    return failures ? 1 : 0;
}
