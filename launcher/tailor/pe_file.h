// The resources of a PE32 or PE32+ file, read and written on the file's
// bytes alone, so that copies can be tailored where Windows is not.
#pragma once

#include <string>
#include <vector>

struct resource_item {
    std::string type;      // upper-case name, or "#n" for a numeric type
    std::string name;      // likewise
    unsigned short language = 0;
    std::string bytes;     // the resource's exact contents
};

// Every resource of the image, in the order of its resource directory (as
// Windows enumerates them). Empty on success; otherwise why the bytes are
// no PE file or its resource directory is damaged, and out is empty.
std::string read_pe_resources(const std::string& image, std::vector<resource_item>& out);

// The image with exactly these resources (items in any order; type and
// name "#n" are numeric ids). The new resource section replaces the old one
// in place when that is the last section, else it becomes a new last
// section; the headers that depend on it follow, and a certificate table
// goes (pe_without_certificate). Empty on success; otherwise why the image
// cannot take it.
std::string write_pe_resources(const std::string& image, const std::vector<resource_item>& items, std::string& out);

// The subsystem of the image's optional header (2 GUI, 3 console); 0 when
// the bytes are no PE file.
int pe_subsystem(const std::string& image);

// "console" or "GUI": the kind of launcher a copy of that subsystem is.
const char* launcher_kind_text(int subsystem);

// Whether the image has a certificate table (is signed).
bool pe_signed(const std::string& image);

// Drops the certificate table: its entry, and its bytes when they end the
// file. False when there was none.
bool pe_without_certificate(std::string& image);

// Sets the checksum anew when it is set and wrong; false when unchanged.
bool pe_refresh_checksum(std::string& image);

// The PE checksum of the image as the loader checks it (the checksum field
// itself left out).
unsigned long pe_checksum(const std::string& image);
