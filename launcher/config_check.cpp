#include "config_check.h"

#include <algorithm>
#include <set>

#include "shown_text.h"

namespace {

std::string lower(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Letters added, dropped or changed to turn a into b.
size_t edit_distance(const std::string& a, const std::string& b)
{
    // row holds the distances from the part of a handled so far to every prefix of b; with nothing
    // of a handled, prefix j costs j added letters.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, because the next column needs it as its diagonal.
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool known(const std::string& key)
{
    const auto& keys = known_config_keys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

const std::vector<std::string>& known_config_keys()
{
    static const std::vector<std::string> keys = {"UseJavaVM",         "JavaVMParameters", "UseNativeVM",
                                                  "SplashScreenTitle", "SplashScreen",     "JavaRuntimeDir",
                                                  "JavaVMBits",        "JavaMinVersion",   "JavaMaxVersion",
                                                  "JavaDownloadUrl"};
    return keys;
}

std::string nearest_config_key(const std::string& key)
{
    if (key.empty() || known(key))
        return "";
    std::string best;
    size_t best_distance = 3;
    for (const auto& k : known_config_keys()) {
        size_t d = edit_distance(lower(key), lower(k));
        if (d < best_distance) {
            best = k;
            best_distance = d;
        }
    }
    if (!best.empty())
        return best;
    // A known key cut short or run on ("JavaRuntimeDirectory", "SplashScreens",
    // "Splash"): the longest known key the given one starts with, else the
    // shortest that starts with it (given at least 6 letters: shorter says little).
    const std::string given = lower(key);
    for (const auto& k : known_config_keys())
        if (given.rfind(lower(k), 0) == 0 && k.size() > best.size())
            best = k;
    if (best.empty() && given.size() >= 6)
        for (const auto& k : known_config_keys())
            if (lower(k).rfind(given, 0) == 0 && (best.empty() || k.size() < best.size()))
                best = k;
    return best;
}

std::string separated_entry(const std::string& value)
{
    for (size_t at = value.find_first_of(";,"); at != std::string::npos; at = value.find_first_of(";,", at + 1)) {
        size_t eq = value.find('=', at + 1);
        if (eq == std::string::npos)
            return "";
        if (known(value.substr(at + 1, eq - at - 1)))
            return value.substr(at + 1);
    }
    return "";
}

std::vector<std::string> unknown_config_keys(const config_table& config)
{
    std::vector<std::string> unknown;
    for (int i = 0; i < config.count; ++i) {
        const std::string& key = config.keys[size_t(i)];
        if (!key.empty() && !known(key) && std::find(unknown.begin(), unknown.end(), key) == unknown.end())
            unknown.push_back(key);
    }
    return unknown;
}

std::vector<std::string> config_warnings(const config_table& config)
{
    std::vector<std::string> warnings;
    std::set<std::string> seen;
    for (int i = 0; i < config.count; ++i) {
        const std::string& key = config.keys[size_t(i)];
        const std::string& value = config.values[size_t(i)];
        std::string entry = "CONFIG entry " + std::to_string(i + 1) + " (" + shown(value.empty() ? key : key + "=" + value) + ")";
        if (key.empty())
            continue;  // refused elsewhere
        if (!known(key)) {
            std::string near = nearest_config_key(key);
            std::string keys;
            for (const auto& k : known_config_keys())
                keys += (keys.empty() ? "" : ", ") + k;
            warnings.push_back(entry + ": the launcher reads no key " + shown(key) +
                               (near.empty() ? "" : "; did you mean " + near + "?") +
                               " (keys are case-sensitive and exact)" +
                               (near.empty() ? "; the keys it reads: " + keys : std::string()));
            continue;
        }
        if (key != "SplashScreen" && !seen.insert(key).second) {
            warnings.push_back(entry + ": an earlier " + key + " entry counts, this one is never read: remove one "
                                       "of them");
            continue;
        }
        std::string run_on = separated_entry(value);
        if (!run_on.empty()) {
            size_t cut = value.size() - run_on.size() - 1;
            warnings.push_back(entry + ": its value holds the entry " + shown(run_on) + " after a \"" + value[cut] +
                               "\": entries are separated by |, as in " + key + "=" + value.substr(0, cut) + "|" +
                               run_on);
            continue;
        }
        if (key == "JavaRuntimeDir" && value.size() > 4 && lower(value.substr(value.size() - 4)) == ".exe")
            warnings.push_back(entry + ": JavaRuntimeDir names a program, but the launcher looks for bin\\javaw.exe "
                                       "below it: name the runtime's folder (the one holding bin\\javaw.exe), as in "
                                       "JavaRuntimeDir=runtime");
        // The switches count only when exactly "true" or "false".
        if ((key == "UseJavaVM" || key == "UseNativeVM") && value != "true" && value != "false") {
            bool java = key == "UseJavaVM";
            warnings.push_back(entry + ": the launcher reads " + key + " as " + (java ? "false" : "true") +
                               " (its default): only exactly \"true\" or \"false\" count");
        }
    }
    return warnings;
}
