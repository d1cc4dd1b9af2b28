// What a launcher copy holds, as tests compare it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pe_resources.h"

// type/name -> bytes, leaving out numbered resources the toolchain may add.
inline std::map<std::string, std::string> named_resources(const std::string& exe)
{
    std::vector<resource_item> items;
    std::string error;
    EXPECT_TRUE(read_resources(exe, items, error)) << error;
    std::map<std::string, std::string> result;
    for (const auto& item : items) {
        if (item.type[0] == '#')
            continue;
        EXPECT_EQ(0u, result.count(item.type + "/" + item.name)) << "twice: " << item.name;
        result[item.type + "/" + item.name] = item.bytes;
    }
    return result;
}
