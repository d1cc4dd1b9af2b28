// Reading the resources of a PE file (a launcher copy) through Windows, without running it.
#pragma once

#include <string>
#include <vector>

#include "pe_file.h"

// Every resource of the file as Windows enumerates them, in the order the
// file holds them. False, with the reason in error, when the file cannot be
// opened as a PE image.
bool read_resources(const std::string& path, std::vector<resource_item>& out, std::string& error);

// The Windows text of a system error code, without the trailing line break.
std::string system_error_text(unsigned long code);
