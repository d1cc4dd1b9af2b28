// CONFIG texts as the launcher parses them, and the warnings nuv-tailor
// gives about them: a table as long as its entries, unknown keys each once
// and never a known one, a suggestion only of a known key.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "config_check.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    config_table table = parse_config(reinterpret_cast<const char*>(data), size);
    fuzz_check(table.count >= 1 && size_t(table.count) == table.keys.size() && table.keys.size() == table.values.size(),
               "a table whose count and entries differ");
    const auto& known = known_config_keys();
    std::vector<std::string> unknown = unknown_config_keys(table);
    std::set<std::string> once(unknown.begin(), unknown.end());
    fuzz_check(once.size() == unknown.size(), "an unknown key listed twice");
    for (const auto& key : unknown)
        fuzz_check(std::find(known.begin(), known.end(), key) == known.end(), "a known key listed as unknown");
    for (const auto& key : table.keys) {
        std::string near = nearest_config_key(key);
        fuzz_check(near.empty() || std::find(known.begin(), known.end(), near) != known.end(),
                   "a suggestion that is no known key");
    }
    for (const auto& warning : config_warnings(table))
        fuzz_check(!warning.empty(), "an empty warning");
    (void)config_value(&table, "MainClass", nullptr);
    return 0;
}
