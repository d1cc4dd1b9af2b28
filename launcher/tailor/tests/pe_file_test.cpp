// What a written copy's headers say about its new resource section, read
// independently of the writer: section table, sizes, alignment, checksum,
// certificate table; first as a new last section, then in place, growing
// and shrinking.
//
//   pe_file_test SEED.exe... (built PE32 and PE32+ files)
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pe_file.h"

namespace {

// Shared by all seeds: check() counts on instead of stopping, and main turns the count into the
// exit code.
int failures = 0;

void check(bool ok, const std::string& what)
{
    if (!ok) {
        ++failures;
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    }
}

// Fields are little-endian: the bytes 0b 02 give 0x20b. The uint8_t casts keep a byte above 0x7f
// from being sign-extended over the higher bits.
uint32_t get16(const std::string& s, size_t at) { return uint8_t(s[at]) | uint32_t(uint8_t(s[at + 1])) << 8; }
uint32_t get32(const std::string& s, size_t at) { return get16(s, at) | get16(s, at + 2) << 16; }
// Lowest byte first, so 12345 (0x3039) is stored as 39 30 00 00.
void set32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + size_t(i)] = char(v >> 8 * i);
}
// Rounds up to a multiple of a: 0x1234 becomes 0x2000 for 0x1000, and an exact multiple stays as
// it is. The 64-bit type keeps the sum of two 32-bit fields from wrapping.
uint64_t align_up(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

// File offsets of the header parts that the checks read, with the two alignments. They are worked
// out here from the bytes alone, so that an error in the writer is not repeated in its test.
struct headers {
    size_t optional = 0, directories = 0, table = 0;
    unsigned sections = 0;
    uint32_t section_alignment = 0, file_alignment = 0;
};

headers headers_of(const std::string& s)
{
    headers h;
    // The field at 0x3c gives the offset of the PE signature. The optional header follows 4 bytes
    // of signature and 20 of file header, and the section table starts after the optional header's
    // stated size.
    size_t nt = get32(s, 0x3c);
    h.optional = nt + 24;
    h.sections = get16(s, nt + 6);
    h.table = h.optional + get16(s, nt + 20);
    // The magic 0x20b marks PE32+, whose wider fields move the data directories from offset 96 to
    // 112. The other fields used in this test lie at the same offsets in both formats.
    h.directories = h.optional + (get16(s, h.optional) == 0x20b ? 112 : 96);
    h.section_alignment = get32(s, h.optional + 32);
    h.file_alignment = get32(s, h.optional + 36);
    return h;
}

std::string read_whole(const std::string& path)
{
    // Binary mode keeps Windows from translating line ends. A file that cannot be opened gives an
    // empty string, which the size check in test() reports.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<resource_item> resources(size_t bitmap_size)
{
    // Deliberately out of directory order, and mixing named with numeric types and two languages.
    // The bitmap is mere filler whose length sets the size of the section.
    return {{"TEXT", "LAUNCHLINE", 0, "Zorbit.nuv"},
            {"TEXT", "CONFIG", 0, "UseJavaVM=true|SplashScreen=640x480;SMALL"},
            {"SPLASHSCREEN", "SMALL", 0, std::string(bitmap_size, 'b')},
            {"#24", "#1", 0x409, "<assembly/>"}};
}

// The copy's resource section against its headers.
void check_copy(const std::string& before, const std::string& after, bool appended, const std::string& what)
{
    headers b = headers_of(before), a = headers_of(after);
    check(a.sections == b.sections + (appended ? 1 : 0), what + ": section count");
    // Section headers are 40 bytes each, so with 5 sections the last one starts 160 bytes into the
    // table.
    size_t last = a.table + 40 * (a.sections - 1);
    uint32_t virtual_size = get32(after, last + 8), rva = get32(after, last + 12);
    uint32_t raw_size = get32(after, last + 16), raw_at = get32(after, last + 20);
    // The length 8 is given because the name is padded with NULs, at which a plain C string would
    // end.
    check(after.compare(last, 8, std::string(".rsrc\0\0\0", 8)) == 0, what + ": the last section is not .rsrc");
    // Directory entries are 8 bytes, an address and a size; the resource directory is the third,
    // hence 16 and 20.
    check(get32(after, a.directories + 16) == rva && get32(after, a.directories + 20) == virtual_size,
          what + ": the resource directory entry is not the last section");
    check(rva % a.section_alignment == 0 && raw_at % a.file_alignment == 0 && raw_size % a.file_alignment == 0,
          what + ": the section is not aligned");
    // The section's raw data must reach exactly to the end of the file, with nothing after it.
    check(raw_size >= virtual_size && uint64_t(raw_at) + raw_size == after.size(), what + ": the section's raw data");
    // SizeOfImage ends at the next section boundary: an address of 0x5000 and a size of 0x1400
    // with alignment 0x1000 give 0x7000.
    check(get32(after, a.optional + 56) == align_up(uint64_t(rva) + virtual_size, a.section_alignment),
          what + ": SizeOfImage " + std::to_string(get32(after, a.optional + 56)));
    if (appended) {
        size_t previous = last - 40;
        check(rva >= align_up(uint64_t(get32(after, previous + 12)) + get32(after, previous + 8), a.section_alignment),
              what + ": the new section overlaps the one before it");
        check(get32(after, a.optional + 8) == get32(before, b.optional + 8) + raw_size, what + ": SizeOfInitializedData");
    } else {
        // The old section's size is read from before at an offset found in after. That works
        // because an update in place leaves the section table where it was, with as many entries.
        check(get32(after, a.optional + 8) == get32(before, b.optional + 8) - get32(before, last + 16) + raw_size,
              what + ": SizeOfInitializedData after an update in place");
    }
    // A source whose checksum is 0 must give a copy whose checksum is 0; otherwise the field must
    // match the copy's new bytes.
    uint32_t sum = get32(after, a.optional + 64);
    check(get32(before, b.optional + 64) ? sum == pe_checksum(after) : sum == 0, what + ": the checksum");
}

// The data entries of a copy's resource directory (type, name, language),
// found by walking it: the file offsets of each entry.
std::vector<size_t> data_entries(const std::string& s)
{
    headers h = headers_of(s);
    uint32_t root_rva = get32(s, h.directories + 16);
    size_t root = 0;
    for (unsigned i = 0; i < h.sections; ++i) {
        size_t sec = h.table + 40 * i;
        uint32_t rva = get32(s, sec + 12), raw = get32(s, sec + 16);
        if (root_rva >= rva && root_rva - rva < raw)
            root = get32(s, sec + 20) + (root_rva - rva);
    }
    std::vector<size_t> out;
    auto walk = [&](auto& self, size_t dir, int level) -> void {
        unsigned n = get16(s, dir + 12) + get16(s, dir + 14);
        for (unsigned i = 0; i < n; ++i) {
            uint32_t target = get32(s, dir + 16 + 8 * i + 4);
            if (level < 2)
                self(self, root + (target & 0x7fffffff), level + 1);
            else
                out.push_back(root + target);
        }
    };
    if (root)
        walk(walk, root, 0);
    return out;
}

// Every piece of data on an 8-byte boundary, whatever its size; data shared
// by two entries beyond what the file holds refused.
void test_data_entries(const std::string& path, const std::string& seed)
{
    std::vector<resource_item> small;
    for (unsigned n = 1; n <= 9; ++n)
        small.push_back({"TEXT", "T" + std::to_string(n), 0, std::string(n, char('0' + n))});
    std::string copy;
    check(write_pe_resources(seed, small, copy).empty(), path + ": write resources of 1-9 bytes");
    std::vector<size_t> entries = data_entries(copy);
    check(entries.size() == small.size(), path + ": " + std::to_string(entries.size()) + " data entries");
    for (size_t e : entries)
        check(get32(copy, e) % 8 == 0, path + ": data at RVA " + std::to_string(get32(copy, e)) + ", not on 8 bytes");

    // Empty data last, wherever the section's end falls: inside the section.
    for (uint32_t n = 0; n <= headers_of(seed).file_alignment; n += 8) {
        std::vector<resource_item> back, with_empty = {{"TEXT", "A", 0, std::string(n, 'a')}, {"TEXT", "Z", 0, ""}};
        std::string error = write_pe_resources(seed, with_empty, copy);
        if (error.empty())
            error = read_pe_resources(copy, back);
        check(error.empty() && back.size() == 2, path + ": an empty resource after " + std::to_string(n) +
                                                     " bytes: " + error);
    }

    // Two entries at one blob larger than half the file: more data than the file holds.
    std::vector<resource_item> two = {{"TEXT", "BIG", 0, std::string(seed.size() + 4096, 'x')},
                                      {"TEXT", "SMALL", 0, "s"}};
    check(write_pe_resources(seed, two, copy).empty(), path + ": write a large blob");
    entries = data_entries(copy);
    check(entries.size() == 2 && copy.size() < 2 * two[0].bytes.size(), path + ": the blob is not over half the file");
    if (entries.size() != 2)
        return;
    set32(copy, entries[1], get32(copy, entries[0]));
    set32(copy, entries[1] + 4, get32(copy, entries[0] + 4));
    std::vector<resource_item> back;
    std::string error = read_pe_resources(copy, back);
    check(error.find("overlaps") != std::string::npos, path + ": shared data read: " + error);
}

// A last section whose raw data reach past its virtual size: the new section
// starts after both.
void test_raw_past_virtual_size(const std::string& path, std::string seed)
{
    headers h = headers_of(seed);
    size_t last = 0;
    for (unsigned i = 0; i < h.sections; ++i)
        if (!last || get32(seed, h.table + 40 * i + 12) > get32(seed, last + 12))
            last = h.table + 40 * i;
    uint32_t raw_at = get32(seed, last + 20);
    if (seed.size() < raw_at + 4 * uint64_t(h.section_alignment))
        seed.resize(raw_at + 4 * size_t(h.section_alignment), '\0');
    uint32_t raw = uint32_t((seed.size() - raw_at) / h.file_alignment * h.file_alignment);
    set32(seed, last + 16, raw);
    set32(seed, last + 8, 1);
    std::string copy;
    check(write_pe_resources(seed, resources(100), copy).empty(), path + ": write past a short virtual size");
    headers a = headers_of(copy);
    uint32_t rva = get32(copy, a.table + 40 * (a.sections - 1) + 12);
    check(rva >= align_up(uint64_t(get32(seed, last + 12)) + raw, h.section_alignment),
          path + ": the new section at " + std::to_string(rva) + " overlaps the raw data of the one before");
}

void test(const std::string& path)
{
    std::string seed = read_whole(path);
    check(seed.size() > 0x400, path + ": no seed");
    if (failures)
        return;
    std::string first, second, third;
    check(write_pe_resources(seed, resources(5000), first).empty(), path + ": first write");
    check_copy(seed, first, true, path + " as a new section");
    check(write_pe_resources(first, resources(20000), second).empty(), path + ": second write");
    check_copy(first, second, false, path + " grown in place");
    check(write_pe_resources(second, resources(10), third).empty(), path + ": third write");
    check_copy(second, third, false, path + " shrunk in place");
    check(third.size() < second.size(), path + ": shrinking in place kept the size");
    std::vector<resource_item> back;
    check(read_pe_resources(third, back).empty() && back.size() == 4, path + ": the third copy reads back");
    // Windows lists named types and names first, each sorted, then ids.
    std::string order;
    for (const auto& item : back)
        order += item.type + "/" + item.name + " ";
    check(order == "SPLASHSCREEN/SMALL TEXT/CONFIG TEXT/LAUNCHLINE #24/#1 ", path + ": order " + order);

    // Without a checksum the copy has none; a signed source loses its
    // certificate table and the bytes of it that end the file.
    headers h = headers_of(seed);
    std::string unsummed = seed;
    set32(unsummed, h.optional + 64, 0);
    std::string copy;
    check(write_pe_resources(unsummed, resources(100), copy).empty(), path + ": write without a checksum");
    check_copy(unsummed, copy, true, path + " without a checksum");
    std::string certificate = "CERTIFICATE-TABLE-OF-THE-SOURCE!";
    std::string signed_seed = seed + certificate;
    set32(signed_seed, h.directories + 32, uint32_t(seed.size()));
    set32(signed_seed, h.directories + 36, uint32_t(certificate.size()));
    check(pe_signed(signed_seed) && !pe_signed(seed), path + ": pe_signed");
    check(write_pe_resources(signed_seed, resources(100), copy).empty(), path + ": write a signed source");
    check(!pe_signed(copy) && copy.find(certificate) == std::string::npos, path + ": the certificate is kept");
    check_copy(seed, copy, true, path + " from a signed source");
    std::string unsigned_copy = signed_seed;
    check(pe_without_certificate(unsigned_copy) && unsigned_copy.size() == seed.size() && !pe_signed(unsigned_copy),
          path + ": pe_without_certificate");
    check(!pe_without_certificate(unsigned_copy), path + ": a certificate dropped twice");
    check(unsigned_copy == seed, path + ": the unsigned copy is not the source");
    std::string stale = seed;
    set32(stale, h.optional + 64, 12345);
    check(pe_refresh_checksum(stale) && !pe_refresh_checksum(stale) && get32(stale, h.optional + 64) == pe_checksum(stale),
          path + ": a wrong checksum made anew");
    check(!pe_refresh_checksum(unsummed) && get32(unsummed, h.optional + 64) == 0, path + ": a checksum where none was");
    test_data_entries(path, seed);
    test_raw_past_virtual_size(path, seed);
    if (!failures)
        std::printf("%s: written as a new section, in place, without checksum and signature\n", path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        test(argv[i]);
    if (!failures)
        std::printf("PASS\n");
    // A run without seeds has tested nothing and therefore also exits with 1.
    return failures || argc < 2 ? 1 : 0;
}
