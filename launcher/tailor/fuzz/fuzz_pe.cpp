// The PE reader with the writer behind it: whatever a file holds is read or
// refused; what is read is written back, and with one resource more, into a
// copy no larger than the source, the resources and their padding, which
// reads back exactly as written.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz_check.h"
#include "pe_file.h"

namespace {

using resource_map = std::map<std::tuple<std::string, std::string, unsigned>, std::string>;

resource_map as_map(const std::vector<resource_item>& items)
{
    resource_map m;
    for (const auto& item : items)
        m[{item.type, item.name, item.language}] = item.bytes;
    return m;
}

// The largest section the writer can make for these items: each piece of
// data on 8 bytes, its entry, a directory and an entry on each of the three
// levels, its names.
uint64_t section_bound(const std::vector<resource_item>& items)
{
    uint64_t n = 16 + 8;
    for (const auto& item : items)
        n += (item.bytes.size() + 7) / 8 * 8 + 16 + 3 * (16 + 8) + 2 * (2 + item.type.size() + item.name.size()) + 8;
    return n;
}

void write_and_read_back(const std::string& image, const std::vector<resource_item>& items)
{
    std::string copy;
    if (!write_pe_resources(image, items, copy).empty())
        return;  // refused: fine, nothing was written
    // 64 KiB is the largest file alignment a source may have; twice its padding.
    fuzz_check(copy.size() <= image.size() + section_bound(items) + 2 * 65536,
               "the copy is larger than the source, its resources and their padding");
    std::vector<resource_item> again;
    std::string error = read_pe_resources(copy, again);
    fuzz_check(error.empty(), ("the written copy is refused: " + error).c_str());
    fuzz_check(as_map(again) == as_map(items), "the written copy reads back otherwise");
    fuzz_check(!pe_signed(copy), "the written copy keeps a certificate");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string image(reinterpret_cast<const char*>(data), size);
    std::vector<resource_item> items;
    if (!read_pe_resources(image, items).empty()) {
        fuzz_check(items.empty(), "refused, yet items were given");
        return 0;
    }
    uint64_t total = 0;
    for (const auto& item : items)
        total += item.bytes.size();
    fuzz_check(total <= size, "more resource bytes than the file holds");
    write_and_read_back(image, items);
    std::vector<resource_item> more = items;
    bool there = as_map(items).count({"TEXT", "LAUNCHLINE", 0}) != 0;
    if (!there)
        more.push_back({"TEXT", "LAUNCHLINE", 0, image.substr(0, size % 97)});
    more.push_back({"#16", "#1", 0x409, std::string(size % 13 + 1, 'v')});
    if (as_map(more).size() == more.size())
        write_and_read_back(image, more);
    (void)pe_checksum(image);
    return 0;
}
