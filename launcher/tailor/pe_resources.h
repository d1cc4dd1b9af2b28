// Reading the resources of a PE file (a launcher copy) without running it.
#pragma once

#include <string>
#include <vector>

struct resource_item {
    std::string type;      // upper-case name, or "#n" for a numeric type
    std::string name;      // likewise
    unsigned short language = 0;
    std::string bytes;     // the resource's exact contents
};

// Every resource of the file, in the order the file holds them. False, with
// the reason in error, when the file cannot be opened as a PE image.
bool read_resources(const std::string& path, std::vector<resource_item>& out, std::string& error);

// The Windows text of a system error code, without the trailing line break.
std::string system_error_text(unsigned long code);
