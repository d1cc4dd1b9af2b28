#include "pe_file.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>

namespace {

// Little-endian, so the bytes 0b 02 give 0x020b. Nothing is bounds-checked here: the caller must
// know that at + 1 lies inside the string.
uint16_t get16(const std::string& s, size_t at)
{
    // The casts to uint8_t keep a byte of 0x80 or more from being sign-extended into the upper
    // bits where char is signed.
    return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}
uint32_t get32(const std::string& s, size_t at) { return get16(s, at) | uint32_t(get16(s, at + 2)) << 16; }
void set16(std::string& s, size_t at, uint32_t v)
{
    s[at] = char(v & 0xff);
    s[at + 1] = char(v >> 8 & 0xff);
}
void set32(std::string& s, size_t at, uint32_t v)
{
    set16(s, at, v & 0xffff);
    set16(s, at + 2, v >> 16);
}
void put16(std::string& s, uint32_t v) { s += char(v & 0xff), s += char(v >> 8 & 0xff); }
void put32(std::string& s, uint32_t v) { put16(s, v & 0xffff), put16(s, v >> 16); }
// Rounds up to a multiple of a: 700 with an alignment of 512 gives 1024, and 1024 stays 1024. An
// alignment of zero leaves v alone instead of dividing by it.
uint64_t align_up(uint64_t v, uint64_t a) { return a ? (v + a - 1) / a * a : v; }

// The same top bit has two meanings: in the first field of a directory entry it marks a name
// string, in the second a subdirectory. The other 31 bits are then an offset from the root
// directory, not an rva.
const uint32_t subdirectory_bit = 0x80000000u, name_bit = 0x80000000u;
const size_t section_header_size = 40;
// Indexes into the data directories, whose entries are 8 bytes each: an address, then a size.
const int resource_entry = 2, certificate_entry = 4;

struct section {
    size_t header;  // file offset of its header
    // Either size may be the larger one: raw data is padded to the file alignment, while memory
    // past the raw data has no bytes in the file. Code that needs the extent in memory takes the
    // maximum of both.
    uint32_t virtual_size, rva, raw_size, raw_offset;
};

// What the headers say, each field checked against the file's size.
struct pe_layout {
    size_t file_header = 0, optional = 0;  // offsets
    bool plus = false;
    uint32_t section_alignment = 0, file_alignment = 0, size_of_headers = 0;
    uint32_t directory_count = 0;
    size_t directories = 0;  // offset of the data directories
    std::vector<section> sections;

    // The checksum sits at the same offset in PE32 and PE32+, so this does not depend on plus.
    size_t checksum_at() const { return optional + 64; }
    uint32_t directory_rva(const std::string& s, int i) const
    {
        // An index past the directory count reads as 0, the same as an empty entry, so callers
        // need no separate check before reading. Writing an entry does need one.
        return uint32_t(i) < directory_count ? get32(s, directories + 8 * size_t(i)) : 0;
    }
    uint32_t directory_size(const std::string& s, int i) const
    {
        return uint32_t(i) < directory_count ? get32(s, directories + 8 * size_t(i) + 4) : 0;
    }
};

bool power_of_two(uint32_t v) { return v && !(v & (v - 1)); }

// The loader's rule: both powers of two, the file's at most 64 KiB and not
// above the section's; below a page the two are one, else the file's is 512
// or more. Anything else no loader maps, and would let a copy grow without
// bound.
bool alignments_loadable(uint32_t section_alignment, uint32_t file_alignment)
{
    const uint32_t page = 0x1000;
    if (!power_of_two(section_alignment) || !power_of_two(file_alignment) || file_alignment > 0x10000 ||
        file_alignment > section_alignment)
        return false;
    return section_alignment < page ? file_alignment == section_alignment : file_alignment >= 512;
}

std::string parse_layout(const std::string& s, pe_layout& pe)
{
    if (s.size() < 64 || s[0] != 'M' || s[1] != 'Z')
        return "not a PE file (no MZ header)";
    uint32_t nt = get32(s, 0x3c);
    if (uint64_t(nt) + 24 > s.size() || s.compare(nt, 4, std::string("PE\0\0", 4)) != 0)
        return "not a PE file (no PE signature)";
    pe.file_header = nt + 4;
    uint16_t count = get16(s, pe.file_header + 2), optional_size = get16(s, pe.file_header + 16);
    pe.optional = pe.file_header + 20;
    if (pe.optional + 2 > s.size())
        return "not a PE file (its optional header is cut off)";
    uint16_t magic = get16(s, pe.optional);
    if (magic != 0x10b && magic != 0x20b)
        return "not a PE32 or PE32+ file (optional header magic " + std::to_string(magic) + ")";
    pe.plus = magic == 0x20b;
    size_t fixed = pe.plus ? 112 : 96;
    if (optional_size < fixed || pe.optional + optional_size > s.size())
        return "damaged PE headers (optional header of " + std::to_string(optional_size) + " bytes)";
    pe.section_alignment = get32(s, pe.optional + 32);
    pe.file_alignment = get32(s, pe.optional + 36);
    pe.size_of_headers = get32(s, pe.optional + 60);
    if (!alignments_loadable(pe.section_alignment, pe.file_alignment))
        return "damaged PE headers (section alignment " + std::to_string(pe.section_alignment) +
               ", file alignment " + std::to_string(pe.file_alignment) + ")";
    pe.directory_count = get32(s, pe.optional + (pe.plus ? 108 : 92));
    pe.directories = pe.optional + fixed;
    if (pe.directory_count > (optional_size - fixed) / 8)
        return "damaged PE headers (" + std::to_string(pe.directory_count) + " data directories)";
    size_t table = pe.optional + optional_size;
    if (table + uint64_t(count) * section_header_size > s.size())
        return "damaged PE headers (a table of " + std::to_string(count) + " sections runs past the end)";
    for (size_t i = 0; i < count; ++i) {
        size_t h = table + i * section_header_size;
        pe.sections.push_back({h, get32(s, h + 8), get32(s, h + 12), get32(s, h + 16), get32(s, h + 20)});
        const section& sec = pe.sections.back();
        if (sec.raw_size && uint64_t(sec.raw_offset) + sec.raw_size > s.size())
            return "damaged PE headers (the data of section " + std::to_string(i + 1) + " runs past the end of the file)";
    }
    return "";
}

// The file offset of size bytes at rva inside one section's raw data.
bool file_offset(const pe_layout& pe, const std::string& s, uint32_t rva, uint64_t size, size_t& at)
{
    for (const auto& sec : pe.sections) {
        // For a section at rva 0x3000 with raw data at 0x800, rva 0x3010 becomes offset 0x810. An
        // address beyond the raw data has no file offset, even if the section is larger in memory.
        if (rva < sec.rva || rva - sec.rva >= sec.raw_size)
            continue;
        uint64_t offset = uint64_t(sec.raw_offset) + (rva - sec.rva);
        // The first section containing rva decides: a range that runs over its end is refused, not
        // continued in the next section.
        if (uint64_t(rva - sec.rva) + size > sec.raw_size || offset + size > s.size())
            return false;
        at = size_t(offset);
        return true;
    }
    return false;
}

// Keeps units up to 0xff as single bytes, which key_of widens again, so such names survive reading
// and writing unchanged.
std::string narrow_name(const std::u16string& name)
{
    std::string out;
    for (char16_t c : name)
        out += c < 0x100 ? char(c) : '?';
    return out;
}

// Walks the three levels of the directory (type, name, language), every
// directory, name and data entry inside the resource section and each
// directory reached once: damage is refused, never followed in circles.
struct directory_reader {
    const std::string& s;
    const pe_layout& pe;
    size_t base;          // file offset of the root
    // Offsets inside the directory are compared with this before base is added to them.
    size_t limit;         // bytes from base to the end of its section's raw data
    std::set<uint32_t> seen;
    std::set<std::tuple<std::string, std::string, uint16_t>> items_seen;
    // Sum of the data sizes accepted so far, across the whole walk.
    uint64_t total = 0;
    std::vector<resource_item>& out;
    std::string error;

    bool fail(const std::string& why)
    {
        // Keeps the first message; the false returned here travels up through the recursive calls
        // and ends the walk.
        if (error.empty())
            error = "damaged resource directory: " + why;
        return false;
    }

    bool id_text(uint32_t field, std::string& text)
    {
        if (!(field & name_bit)) {
            if (field > 0xffff)
                return fail("an id of " + std::to_string(field));
            text = "#" + std::to_string(field);
            return true;
        }
        uint32_t at = field & ~name_bit;
        if (uint64_t(at) + 2 > limit)
            return fail("a name past the end of the section");
        uint16_t length = get16(s, base + at);
        if (uint64_t(at) + 2 + 2 * uint64_t(length) > limit)
            return fail("a name of " + std::to_string(length) + " characters runs past the end of the section");
        std::u16string name;
        for (uint16_t i = 0; i < length; ++i)
            name += char16_t(get16(s, base + at + 2 + 2 * i));
        text = narrow_name(name);
        // "#n" stands for a number everywhere a name is given: a name that
        // starts so could not be told from one, nor given back to Windows.
        if (!text.empty() && text[0] == '#')
            return fail("a name that starts with # (" + text + ")");
        return true;
    }

    // The levels are 0 for types, 1 for names and 2 for languages. All of them share one item:
    // outer calls set its type and name, and the language level adds language and bytes before
    // storing a copy, so items come out in directory order.
    bool directory(uint32_t at, int level, resource_item& item)
    {
        if (!seen.insert(at).second)
            return fail("the directory at " + std::to_string(at) + " is reached twice");
        if (uint64_t(at) + 16 > limit)
            return fail("a directory past the end of the section");
        // Named entries and id entries are counted separately but stand in one run, so one loop
        // covers both.
        uint32_t count = uint32_t(get16(s, base + at + 12)) + get16(s, base + at + 14);
        if (uint64_t(at) + 16 + 8 * uint64_t(count) > limit)
            return fail("a directory of " + std::to_string(count) + " entries runs past the end of the section");
        for (uint32_t i = 0; i < count; ++i) {
            size_t entry = base + at + 16 + 8 * size_t(i);
            std::string id;
            if (!id_text(get32(s, entry), id))
                return false;
            uint32_t target = get32(s, entry + 4);
            bool sub = (target & subdirectory_bit) != 0;
            // Levels 0 and 1 must lead to subdirectories and level 2 to data, which also limits
            // the recursion to three calls deep.
            if (sub != (level < 2))
                return fail(sub ? "a directory below the language level" : "data above the language level");
            if (level == 0)
                item.type = id;
            else if (level == 1)
                item.name = id;
            if (sub) {
                if (!directory(target & ~subdirectory_bit, level + 1, item))
                    return false;
                continue;
            }
            if (id[0] != '#')
                return fail("a language given by name");
            item.language = uint16_t(std::stoul(id.substr(1)));
            if (uint64_t(target) + 16 > limit)
                return fail("a data entry past the end of the section");
            // Unlike the other offsets in the tree, the address of the data is an rva of the
            // image, so it goes through file_offset and may lie in another section.
            uint32_t rva = get32(s, base + target), size = get32(s, base + target + 4);
            size_t data = 0;
            if (!file_offset(pe, s, rva, size, data))
                return fail("the data of " + item.type + "/" + item.name + " lies outside the file's sections");
            // Data shared or overlapping could add up past any file: refuse it.
            total += size;
            if (total > s.size())
                return fail("resource data overlaps");
            if (!items_seen.insert({item.type, item.name, item.language}).second)
                return fail(item.type + "/" + item.name + " of language " + std::to_string(item.language) +
                            " is there twice");
            item.bytes.assign(s, data, size);
            out.push_back(item);
        }
        return true;
    }
};

std::string read_resources_of(const std::string& s, const pe_layout& pe, std::vector<resource_item>& out)
{
    // Only the address is used; the extent of the tree is taken from the section's raw data, not
    // from the size in the directory entry.
    uint32_t rva = pe.directory_rva(s, resource_entry);
    if (!rva)
        return "";  // a file without resources holds none
    size_t base = 0;
    if (!file_offset(pe, s, rva, 16, base))
        return "damaged resource directory: it lies outside the file's sections";
    size_t limit = 0;
    for (const auto& sec : pe.sections)
        if (rva >= sec.rva && rva - sec.rva < sec.raw_size)
            limit = std::min<uint64_t>(sec.raw_size - (rva - sec.rva), s.size() - base);
    // The walk appends straight to out, so a failure can leave items there; read_pe_resources
    // clears them.
    directory_reader reader{s, pe, base, limit, {}, {}, 0, out, ""};
    resource_item item;
    reader.directory(0, 0, item);
    return reader.error;
}

// A type, name or language id as the directory sorts it: names first, in
// the order of their upper-case UTF-16 units, then ids in ascending order.
struct id_key {
    bool numeric;
    uint32_t number;
    std::u16string name;
    bool operator<(const id_key& o) const
    {
        // When just one side is a number, the name is the smaller one.
        if (numeric != o.numeric)
            return !numeric;
        if (numeric)
            return number < o.number;
        // Windows looks names up without regard to case.
        auto up = [](char16_t c) { return c >= 'a' && c <= 'z' ? char16_t(c - 'a' + 'A') : c; };
        // Compares with a-z folded first, then breaks a tie by the exact units. "ABC" and "abc"
        // thus stand next to each other but stay two separate map keys, where folding alone would
        // merge them.
        return std::lexicographical_compare(name.begin(), name.end(), o.name.begin(), o.name.end(),
                                            [&](char16_t a, char16_t b) { return up(a) < up(b); }) ||
               (!std::lexicographical_compare(o.name.begin(), o.name.end(), name.begin(), name.end(),
                                              [&](char16_t a, char16_t b) { return up(a) < up(b); }) &&
                name < o.name);
    }
};

// Reverses the "#number" form that id_text produces. Only the exact decimal form counts as an id:
// "#5" is id 5, while "#05" and "#70000" are names. The length limit of five digits keeps stoul
// within range.
id_key key_of(const std::string& id)
{
    if (id.size() > 1 && id[0] == '#' && id.size() < 7 && id.find_first_not_of("0123456789", 1) == std::string::npos) {
        unsigned long n = std::stoul(id.substr(1));
        if (n <= 0xffff && "#" + std::to_string(n) == id)
            return {true, uint32_t(n), {}};
    }
    std::u16string name;
    for (char c : id)
        name += char16_t(uint8_t(c));
    return {false, 0, name};
}

using language_map = std::map<uint16_t, const std::string*>;
using name_map = std::map<id_key, language_map>;
using type_map = std::map<id_key, name_map>;

// The section's bytes: every directory first (types, then names, then
// languages, as resource compilers lay them out), then the name strings,
// the data entries and the data, each piece of data on an 8-byte boundary.
std::string resource_section(const type_map& types, uint32_t rva)
{
    auto directory_size = [](size_t entries) { return 16 + 8 * entries; };
    size_t names_at = directory_size(types.size()), languages_at = names_at;
    for (const auto& t : types)
        languages_at += directory_size(t.second.size());
    size_t strings_at = languages_at, data_entries = 0;
    for (const auto& t : types)
        for (const auto& n : t.second) {
            strings_at += directory_size(n.second.size());
            data_entries += n.second.size();
        }
    std::string strings;
    std::map<std::u16string, uint32_t> string_at;
    auto add_string = [&](const id_key& k) {
        if (k.numeric || string_at.count(k.name))
            return;
        string_at[k.name] = uint32_t(strings_at + strings.size());
        put16(strings, uint32_t(k.name.size()));
        for (char16_t c : k.name)
            put16(strings, c);
    };
    for (const auto& t : types) {
        add_string(t.first);
        for (const auto& n : t.second)
            add_string(n.first);
    }
    size_t entries_at = align_up(strings_at + strings.size(), 8);
    size_t data_at = align_up(entries_at + 16 * data_entries, 8);

    std::string dirs, entries, data;
    auto header = [](std::string& out, size_t named, size_t ids) {
        put32(out, 0), put32(out, 0), put16(out, 0), put16(out, 0);
        put16(out, uint32_t(named)), put16(out, uint32_t(ids));
    };
    auto id_field = [&](const id_key& k) { return k.numeric ? k.number : name_bit | string_at[k.name]; };
    auto count_named = [](const auto& m) {
        size_t n = 0;
        for (const auto& e : m)
            n += !e.first.numeric;
        return n;
    };
    header(dirs, count_named(types), types.size() - count_named(types));
    size_t next_name_dir = names_at;
    for (const auto& t : types) {
        put32(dirs, id_field(t.first)), put32(dirs, subdirectory_bit | uint32_t(next_name_dir));
        next_name_dir += directory_size(t.second.size());
    }
    size_t next_language_dir = languages_at;
    for (const auto& t : types) {
        header(dirs, count_named(t.second), t.second.size() - count_named(t.second));
        for (const auto& n : t.second) {
            put32(dirs, id_field(n.first)), put32(dirs, subdirectory_bit | uint32_t(next_language_dir));
            next_language_dir += directory_size(n.second.size());
        }
    }
    for (const auto& t : types)
        for (const auto& n : t.second) {
            header(dirs, 0, n.second.size());
            for (const auto& l : n.second) {
                put32(dirs, l.first), put32(dirs, uint32_t(entries_at + entries.size()));
                put32(entries, uint32_t(rva + data_at + data.size())), put32(entries, uint32_t(l.second->size()));
                put32(entries, 0), put32(entries, 0);
                // Empty data too gets bytes of its own: at the section's end it
                // would lie outside it.
                data += *l.second;
                data.resize(align_up(data.size() + l.second->empty(), 8), '\0');
            }
        }
    std::string out = dirs + strings;
    out.resize(entries_at, '\0');
    out += entries;
    out.resize(data_at, '\0');
    return out + data;
}

// Clears the certificate table entry; end becomes the table's offset when
// the table is the file's tail, so that it is cut off.
void pe_drop_certificate(std::string& s, const pe_layout& pe, size_t& end)
{
    // For the certificate table the address field is a file offset, not an rva, because the table
    // is not mapped into memory. That is why it is compared with raw section ends and the file's
    // length.
    uint32_t at = pe.directory_rva(s, certificate_entry), size = pe.directory_size(s, certificate_entry);
    if (!at && !size)
        return;
    uint64_t sections_end = pe.size_of_headers;
    for (const auto& sec : pe.sections)
        sections_end = std::max<uint64_t>(sections_end, uint64_t(sec.raw_offset) + sec.raw_size);
    // Cuts only when the table starts behind all section data and reaches the end of the file.
    // Otherwise its bytes stay and just the directory entry is cleared.
    if (at >= sections_end && at < end && uint64_t(at) + size >= end)
        end = at;
    set32(s, pe.directories + 8 * certificate_entry, 0);
    set32(s, pe.directories + 8 * certificate_entry + 4, 0);
}

} // namespace

std::string read_pe_resources(const std::string& image, std::vector<resource_item>& out)
{
    out.clear();
    pe_layout pe;
    std::string error = parse_layout(image, pe);
    if (error.empty())
        error = read_resources_of(image, pe, out);
    // Drops items collected before the damage was found, so a caller never gets part of a list.
    if (!error.empty())
        out.clear();
    return error;
}

// Adds the image as 16-bit little-endian words, folding each carry back in (0xffff + 2 gives
// 0x10001, then 2), and adds the file length. A last odd byte counts as the low half of a word.
unsigned long pe_checksum(const std::string& image)
{
    pe_layout pe;
    // The stored checksum cannot be part of its own sum, so its two words are skipped. If the
    // headers do not parse, skip is the largest size_t, and neither it nor skip + 2, which wraps
    // to 1, equals an even i.
    size_t skip = parse_layout(image, pe).empty() ? pe.checksum_at() : size_t(-1);
    uint64_t sum = 0;
    for (size_t i = 0; i < image.size(); i += 2) {
        if (i == skip || i == skip + 2)
            continue;
        uint32_t word = uint8_t(image[i]) | (i + 1 < image.size() ? uint8_t(image[i + 1]) << 8 : 0);
        sum += word;
        sum = (sum & 0xffff) + (sum >> 16);
    }
    sum = (sum & 0xffff) + (sum >> 16);
    return (unsigned long)(sum + image.size());
}

std::string write_pe_resources(const std::string& image, const std::vector<resource_item>& items, std::string& out)
{
    pe_layout pe;
    std::string error = parse_layout(image, pe);
    std::vector<resource_item> old;
    if (error.empty())
        error = read_resources_of(image, pe, old);
    if (!error.empty())
        return error;
    if (pe.directory_count <= resource_entry)
        return "its headers have no resource directory entry";

    type_map types;
    for (const auto& item : items)
        types[key_of(item.type)][key_of(item.name)][item.language] = &item.bytes;

    std::string s = image;
    size_t end = s.size();
    pe_drop_certificate(s, pe, end);

    // The section that holds the directory now, and the last one in memory.
    uint32_t old_rva = pe.directory_rva(s, resource_entry);
    const section* current = nullptr;
    const section* last = nullptr;
    uint64_t image_end = align_up(pe.size_of_headers, pe.section_alignment);
    for (const auto& sec : pe.sections) {
        if (old_rva && old_rva >= sec.rva && old_rva - sec.rva < std::max(sec.virtual_size, sec.raw_size))
            current = &sec;
        if (!last || sec.rva > last->rva)
            last = &sec;
        image_end = std::max(image_end, align_up(uint64_t(sec.rva) + std::max(sec.virtual_size, sec.raw_size),
                                                 pe.section_alignment));
    }
    // In place only when nothing lies behind the section, in memory or in the file.
    bool in_place = current && current == last && current->rva == old_rva && current->raw_size &&
                    current->raw_offset >= pe.size_of_headers &&
                    uint64_t(current->raw_offset) + current->raw_size >= end;
    for (const auto& sec : pe.sections)
        if (in_place && &sec != current && sec.raw_size && uint64_t(sec.raw_offset) + sec.raw_size > current->raw_offset)
            in_place = false;
    size_t header = 0;
    uint32_t rva = 0, old_raw = 0;
    size_t raw_offset = 0;
    if (in_place) {
        header = current->header;
        rva = current->rva;
        old_raw = current->raw_size;
        raw_offset = current->raw_offset;
        end = raw_offset;
    } else {
        header = pe.sections.empty() ? pe.optional + get16(s, pe.file_header + 16)
                                     : pe.sections.back().header + section_header_size;
        uint64_t first_raw = pe.size_of_headers;
        for (const auto& sec : pe.sections)
            if (sec.raw_size)
                first_raw = std::min<uint64_t>(first_raw, sec.raw_offset);
        if (header + section_header_size > first_raw || header + section_header_size > end ||
            pe.sections.size() >= 0xffff)
            return "its headers leave no room for another section";
        if (image_end > 0xffffffffu - 0x1000000u)
            return "damaged PE headers (sections reach past 4 GiB)";
        rva = uint32_t(image_end);
        raw_offset = size_t(align_up(end, pe.file_alignment));
        set16(s, pe.file_header + 2, uint32_t(pe.sections.size() + 1));
        // Resource updaters (Wine's among them) look for the section by its
        // name: the one left behind gives it up.
        if (current && s.compare(current->header, 8, std::string(".rsrc\0\0\0", 8)) == 0)
            s.replace(current->header, 8, std::string(".oldrsrc", 8));
        std::string fresh(section_header_size, '\0');
        fresh.replace(0, 5, ".rsrc");
        set32(fresh, 36, 0x40000040u);  // initialised data, readable
        s.replace(header, section_header_size, fresh);
    }
    std::string data = resource_section(types, rva);
    uint32_t raw = uint32_t(align_up(data.size(), pe.file_alignment));
    // Whatever the headers say, the copy is the source's bytes, the new
    // section and the padding of two alignments, no more.
    if (uint64_t(raw_offset) + raw > uint64_t(image.size()) + data.size() + 2 * uint64_t(pe.file_alignment) ||
        uint64_t(raw_offset) + raw > 0xffffffffu)
        return "damaged PE headers (the copy would grow past its source and resources)";
    s.resize(end);
    s.resize(raw_offset, '\0');
    s += data;
    s.resize(raw_offset + raw, '\0');

    set32(s, header + 8, uint32_t(data.size()));
    set32(s, header + 12, rva);
    set32(s, header + 16, raw);
    set32(s, header + 20, uint32_t(raw_offset));
    set32(s, pe.directories + 8 * resource_entry, rva);
    set32(s, pe.directories + 8 * resource_entry + 4, uint32_t(data.size()));
    uint64_t size_of_image = std::max<uint64_t>(in_place ? 0 : image_end, align_up(uint64_t(rva) + data.size(),
                                                                                   pe.section_alignment));
    if (in_place)
        for (const auto& sec : pe.sections)
            if (&sec != current)
                size_of_image = std::max(size_of_image, align_up(uint64_t(sec.rva) +
                                                                     std::max(sec.virtual_size, sec.raw_size),
                                                                 pe.section_alignment));
    set32(s, pe.optional + 56, uint32_t(size_of_image));
    set32(s, pe.optional + 8, get32(s, pe.optional + 8) - old_raw + raw);
    if (get32(s, pe.checksum_at()))
        set32(s, pe.checksum_at(), uint32_t(pe_checksum(s)));
    out = std::move(s);
    return "";
}

int pe_subsystem(const std::string& image)
{
    pe_layout pe;
    if (!parse_layout(image, pe).empty())
        return 0;
    return get16(image, pe.optional + 68);
}

const char* launcher_kind_text(int subsystem) { return subsystem == 3 ? "console" : "GUI"; }

bool pe_signed(const std::string& image)
{
    pe_layout pe;
    return parse_layout(image, pe).empty() &&
           (pe.directory_rva(image, certificate_entry) || pe.directory_size(image, certificate_entry));
}

// Returns false and leaves the image alone if the headers do not parse or there is no certificate
// entry. The stored checksum is not updated here; pe_refresh_checksum does that.
bool pe_without_certificate(std::string& image)
{
    pe_layout pe;
    if (!parse_layout(image, pe).empty() || !pe_signed(image))
        return false;
    size_t end = image.size();
    pe_drop_certificate(image, pe, end);
    image.resize(end);
    return true;
}

// Returns true only if it changed the image; a checksum that is zero or already right is left as
// it is.
bool pe_refresh_checksum(std::string& image)
{
    pe_layout pe;
    if (!parse_layout(image, pe).empty())
        return false;
    uint32_t set = get32(image, pe.checksum_at()), sum = uint32_t(pe_checksum(image));
    if (!set || set == sum)
        return false;
    set32(image, pe.checksum_at(), sum);
    return true;
}
