// The CONFIG text's table, apart from reading it from the module, so that
// the tools that write copies read it as the launcher does.
#include "config.h"

#include <cstring>

config_table parse_config(const char* bytes, size_t size)
{
    const void* nul = std::memchr(bytes, 0, size);
    std::string text(bytes, nul ? static_cast<const char*>(nul) - bytes : size);

    config_table table;
    size_t begin = 0;
    for (;;) {
        size_t end = text.find('|', begin);
        std::string entry = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        size_t eq = entry.find('=');
        table.keys.push_back(entry.substr(0, eq));
        table.values.push_back(eq == std::string::npos ? std::string() : entry.substr(eq + 1));
        ++table.count;
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return table;
}

const char* config_value(const config_table* table, const char* key, const char* default_value)
{
    if (table) {
        for (int i = 0; i < table->count; ++i) {
            if (table->keys[i] == key)
                return table->values[i].c_str();
        }
    }
    return default_value;
}
