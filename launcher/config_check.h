// What a CONFIG text says that its author likely did not mean: keys the
// launcher does not read (it matches keys exactly), values it reads as their
// default although they look meant, and entries a first one hides. Pure.
#pragma once

#include <string>
#include <vector>

#include "config.h"

// The keys the launcher reads, in the order the README lists them.
const std::vector<std::string>& known_config_keys();

// The known key nearest to key (the same but for case, or one or two letters
// added, dropped or changed; else a known key that key starts with, or, for
// a key of 6 letters or more, one that starts with key); empty when none is
// that near or key is known.
std::string nearest_config_key(const std::string& key);

// The run-on entry of a value holding ";" or "," followed by a known key and
// "=" ("true;JavaVMBits=64" holds "JavaVMBits=64"); empty when there is none.
std::string separated_entry(const std::string& value);

// The keys of entries that are not known keys, in CONFIG order, each once.
std::vector<std::string> unknown_config_keys(const config_table& config);

// One sentence for each doubtful entry, naming the entry.
std::vector<std::string> config_warnings(const config_table& config);
