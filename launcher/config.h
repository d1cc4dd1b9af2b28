// The CONFIG resource: entries "key=value" separated by '|'.
#pragma once

#include <string>
#include <vector>

struct config_table {
    std::vector<std::string> keys;
    std::vector<std::string> values;
    int count = 0;
};

// Pure: the table of a CONFIG text. The text is cut at size or at a 0 byte,
// whichever comes first; an entry without '=' has an empty value.
config_table parse_config(const char* bytes, size_t size);

// The launcher's own CONFIG, read from its resources on first use and kept
// for the life of the process; null when the resource is missing.
const config_table* launcher_config();

// The value of the first entry of table (null: none) whose key equals key
// exactly, else the default.
const char* config_value(const config_table* table, const char* key, const char* default_value);

// config_value of the launcher's own CONFIG.
const char* config_value(const char* key, const char* default_value);
