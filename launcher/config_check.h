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
// added, dropped or changed); empty when none is that near or key is known.
std::string nearest_config_key(const std::string& key);

// The keys of entries that are not known keys, in CONFIG order, each once.
std::vector<std::string> unknown_config_keys(const config_table& config);

// One sentence for each doubtful entry, naming the entry.
std::vector<std::string> config_warnings(const config_table& config);
