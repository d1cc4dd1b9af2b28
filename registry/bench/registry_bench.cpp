// Sorted sub-key lists of 2,000 sub-keys: the key model (which lists the
// names once and sorts them) against one RegEnumKeyExA loop and a
// CompareStringA sort, for tools/bench.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/bench/bench_timing.h"
#include "registry/registry_key.h"

namespace {

const char* const path = "Software\\nuv-bench\\registry";
constexpr int sub_keys = 2000;

bool make_keys()
{
    RegDeleteTreeA(HKEY_CURRENT_USER, path);
    HKEY parent = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent,
                        nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = true;
    for (int i = 0; i < sub_keys && ok; ++i) {
        std::string name = (i % 2 ? "Key " : "key ") + std::to_string(i * 7919 % sub_keys);
        HKEY child = nullptr;
        ok = RegCreateKeyExA(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child,
                             nullptr) == ERROR_SUCCESS;
        if (child)
            RegCloseKey(child);
    }
    RegCloseKey(parent);
    return ok;
}

// The plain way: one enumeration, a stable sort of the indexes by
// CompareStringA ignoring case, the names in that order.
size_t raw_sorted_names(std::vector<std::string>& sorted)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[261];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    std::vector<int> order(names.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, names[a].c_str(),
                              static_cast<int>(names[a].size()), names[b].c_str(),
                              static_cast<int>(names[b].size())) == CSTR_LESS_THAN;
    });
    sorted.clear();
    for (int i : order)
        sorted.push_back(names[i]);
    return sorted.size();
}

// What getSubKeys(0) does without Java: the key, its names sorted.
size_t model_sorted_names(std::vector<std::string>& sorted)
{
    std::unique_ptr<tregistry_key> key(create_local_key(2, path, false, false));
    if (!key)
        return 0;
    tptr_buffer names;
    int32_t m = key->sorted_sub_key_names(names, true, false, false);
    sorted.clear();
    for (int32_t i = 0; i < m; ++i) {
        auto* name = static_cast<tconstant_string*>(names.items()[i]);
        sorted.emplace_back(name->utf8_text(), name->utf8_length());
        release(name);
    }
    return sorted.size();
}

// Only the order, as getSubKeys(8) gives it.
size_t model_sorted_indexes()
{
    std::unique_ptr<tregistry_key> key(create_local_key(2, path, false, false));
    if (!key)
        return 0;
    tint_buffer indexes;
    return static_cast<size_t>(key->sorted_sub_key_indexes(indexes, true, false, false));
}

} // namespace

int main()
{
    if (!make_keys()) {
        std::printf("cannot make the benchmark's keys under HKCU\\%s\n", path);
        return 1;
    }
    std::vector<std::string> ours, plain;
    model_sorted_names(ours);
    raw_sorted_names(plain);
    if (ours.size() != static_cast<size_t>(sub_keys) || ours != plain) {
        std::printf("the two lists differ (%zu and %zu names)\n", ours.size(), plain.size());
        RegDeleteTreeA(HKEY_CURRENT_USER, path);
        return 1;
    }
    auto raw = [&] { sink += raw_sorted_names(plain); };
    // About the plain loop's time: the model enumerates once too. Each name
    // is a round trip to the wineserver, which a loaded machine makes 0.1 to
    // 2 s a list: rounds of a second.
    compare_calls({"sorted names of 2000 sub-keys", "RegEnumKeyExA loop + CompareStringA sort", bench_kind::cost,
                   "<= 1.3", 1000},
                  [&] { sink += model_sorted_names(ours); }, raw);
    compare_calls({"sorted indexes of 2000 sub-keys", "RegEnumKeyExA loop + CompareStringA sort", bench_kind::cost,
                   nullptr, 1000},
                  [&] { sink += model_sorted_indexes(); }, raw);
    RegDeleteTreeA(HKEY_CURRENT_USER, path);
    return 0;
}
