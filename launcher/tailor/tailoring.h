// nuv-tailor's command line, checks, messages, warnings and listing, the
// same for the Windows tool and the one that runs where the application is
// built. Each platform gives the few calls below the line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pe_file.h"
#include "version_info.h"

extern const char tailor_usage[];

// A refusal or failure: "nuv-tailor: TEXT" on standard error, exit code 1.
struct failure {
    std::string text;
};

// The program's arguments: UTF-16 (one wchar_t a UTF-16 unit) and, where
// the system gives them as bytes, those bytes.
struct arguments {
    std::vector<std::wstring> wide;
    std::vector<std::string> bytes;

    int count() const { return int(wide.size()); }
    // An 8-bit text of the copy (launch line, CONFIG) in the ANSI code page;
    // a character the code page cannot hold is refused.
    std::string text(int i, const std::string& what) const;
    // A file name, in the form the platform's file calls take.
    std::string path(int i) const;
};

struct write_request {
    std::string source, output;
    std::optional<std::string> launch_line, command_line, config, icon, manifest;
    std::vector<std::pair<std::string, std::string>> splash;  // upper-case name, file
    std::vector<version_string> version;
    bool strict = false;  // warnings refuse the write
};

write_request parse_write(const arguments& args);

struct resource_id {
    std::string type, name;
    unsigned short language;
    bool operator<(const resource_id& o) const
    {
        if (type != o.type)
            return type < o.type;
        return name != o.name ? name < o.name : language < o.language;
    }
    bool operator==(const resource_id& o) const { return type == o.type && name == o.name && language == o.language; }
};
using resource_set = std::map<resource_id, std::string>;

// Every resource the copy will hold, from the source's and the request,
// everything checked; warnings printed (or, with --strict, refused).
resource_set plan_write(const write_request& r, const std::string& source_image,
                        const std::vector<resource_item>& existing);

// list's output for a copy's resources.
std::string listing(const std::vector<resource_item>& items);

// The file's bytes; a failure "cannot read PATH: ..." otherwise.
std::string read_file(const std::string& path);

// The bytes of a launcher copy, refused ("cannot open PATH: ...") when they
// are no PE file or its resource directory is damaged; its resources as
// the file holds them in items.
std::string open_copy(const std::string& path, std::vector<resource_item>& items);

// list: the copy's resources on standard output; exit code 0.
int list_copy(const std::string& path);

// The checked resource set, as read back from a written copy.
resource_set resource_set_of(const std::vector<resource_item>& items);

// ---- given by each platform ----

// The file's bytes, or false with the system's reason.
bool read_bytes(const std::string& path, std::string& bytes, std::string& error);
// The file made or replaced with exactly these bytes, or false with the
// system's reason.
bool write_bytes(const std::string& path, const std::string& bytes, std::string& error);
