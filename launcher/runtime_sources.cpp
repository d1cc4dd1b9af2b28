/*
 * Walks the places where a Java runtime may be registered or installed and stops a step at the
 * first program that qualifies. Each step turns registry values or PATH folders into program paths
 * and hands them to take, which judges the program, reports it as a candidate and, on success,
 * fills the caller's java_runtime. A step that returns false has left that result untouched, so
 * the caller can go on to the next one.
 */
#include "runtime_sources.h"

#include "runtime_layouts.h"
#include "text_codes.h"

namespace {

std::string u8(const std::wstring& text) { return wide_to_utf8(text); }


}  // namespace

std::string program_kind_text(int bits)
{
    return bits ? "a " + std::to_string(bits) + "-bit program" : "no 32-bit or 64-bit program";
}

std::string registry_source(registry_root root, const std::wstring& key)
{
    switch (root) {
    case registry_root::local_machine:
        return "HKEY_LOCAL_MACHINE\\" + u8(key) + " (32-bit view)";
    case registry_root::local_machine_64:
        return "HKEY_LOCAL_MACHINE\\" + u8(key) + " (64-bit view)";
    case registry_root::current_user:
        return "HKEY_CURRENT_USER\\" + u8(key);
    // Leaves the switch for the return below, so that each path ends in a value.
    case registry_root::classes_root:
        break;
    }
    return "HKEY_CLASSES_ROOT\\" + u8(key);
}

// program_u8_ is made from program_, which must therefore stay declared before it in the class:
// members are initialised in order of declaration. system and found are kept, not copied, and must
// outlive the search.
runtime_search::runtime_search(launch_system& system, int wanted_bits, const java_range& range, java_runtime* found)
    : system_(system), wanted_bits_(wanted_bits), range_(range), found_(found),
      program_(java_program_name(system.kind())), program_u8_(u8(program_))
{
}

void runtime_search::note(const std::string& fact) { system_.note("java search", fact); }

// The release file outranks the registry's version; key_version is the answer only when that file
// cannot be read or names no version.
std::string runtime_search::version_of(const std::wstring& program, const std::string& key_version)
{
    // A link (Oracle's javapath) is read where it leads.
    std::wstring release = release_file_of(system_.final_path(program));
    std::string text;
    // A release file is a few hundred bytes; a larger file is none, and a
    // device or pipe of that name is never waited on.
    bool read = !release.empty() && system_.read_file(release, 65536, &text) == file_read::read;
    if (!release.empty())
        system_.note("file", wide_to_utf8(release) + (read ? ": read" : ": missing"));
    if (read) {
        std::string v = release_java_version(text);
        if (!v.empty())
            return v;
    }
    return key_version;
}

bool runtime_search::take(const std::wstring& program, const std::string& source, const std::string& key_version)
{
    if (!system_.is_file(program))
        return false;
    java_candidate c;
    c.source = source;
    c.program = program;
    c.bits = system_.program_bits(program);
    c.version = version_of(program, key_version);
    std::string reason;
    // A wanted_bits_ of 0 accepts either kind. The kind is tested first, so a 32-bit program with
    // 64 wanted is passed over for that alone and its version is not judged.
    if (wanted_bits_ && c.bits != wanted_bits_)
        reason = program_kind_text(c.bits) + ", JavaVMBits is " + std::to_string(wanted_bits_);
    else
        reason = range_verdict(runtime_version(c.version), range_);
    c.verdict = reason.empty() ? "taken" : "passed over: " + reason;
    // Reported before the verdict is acted on, so programs passed over are told too. An empty
    // reason is what marks a program as taken.
    system_.java_candidate_seen(c);
    if (!reason.empty()) {
        note(source + ": passed over " + u8(program) + ": " + reason);
        return false;
    }
    found_->javaw = program;
    found_->source = source;
    found_->bits = c.bits;
    found_->version = c.version;
    note(source + ": found " + u8(program));
    return true;
}

bool runtime_search::take_home(const std::wstring& home, const std::string& source, const std::string& key_version)
{
    return take(home + L"\\bin\\" + program_, source, key_version);
}

// If CurrentVersion is "1.8", JavaHome is read from the subkey "1.8" of key, and "1.8" also serves
// as the version for a program without a release file.
bool runtime_search::registry_key(registry_root root, const std::wstring& key, bool x86_rule)
{
    std::string source = registry_source(root, key);
    std::wstring version, home;
    if (!system_.read_registry(root, key, L"CurrentVersion", &version)) {
        note(source + ": no CurrentVersion");
        return false;
    }
    if (!system_.read_registry(root, key + L"\\" + version, L"JavaHome", &home)) {
        note(source + ": no JavaHome for version \"" + u8(version) + "\"");
        return false;
    }
    // With x86_rule, javaw_candidates decides which paths are tried and in what order; otherwise
    // the home's bin folder is the only one.
    std::vector<std::wstring> candidates =
        x86_rule ? javaw_candidates(home, program_) : std::vector<std::wstring>{home + L"\\bin\\" + program_};
    for (const std::wstring& candidate : candidates) {
        if (take(candidate, source, u8(version)))
            return true;
    }
    // Reached both when no candidate exists and when those found were passed over; take has
    // already noted the reason for the latter.
    note(source + ": no " + program_u8_ + " taken in the Java home \"" + u8(home) + "\"");
    return false;
}

bool runtime_search::version_subkeys(registry_root root, const std::wstring& key)
{
    std::vector<std::wstring> subkeys;
    if (!system_.registry_subkeys(root, key, &subkeys))
        return false;
    std::wstring current;
    bool has_current = system_.read_registry(root, key, L"CurrentVersion", &current);
    for (const auto& sub : versions_highest_first(subkeys, "", "")) {
        // Without a CurrentVersion, registry_key gave up before trying a home, so no subkey is
        // left out here.
        if (has_current && sub.name == current)
            continue;
        std::wstring home;
        std::string source = registry_source(root, key + L"\\" + sub.name);
        if (!system_.read_registry(root, key + L"\\" + sub.name, L"JavaHome", &home)) {
            note(source + ": no JavaHome");
            continue;
        }
        if (take_home(home_of_value(home), source, sub.version.text))
            return true;
    }
    return false;
}

bool runtime_search::vendor_keys(registry_root root)
{
    // The leading :: is needed: inside this class the plain name means this method, not the table.
    for (const vendor_key& vendor : ::vendor_keys()) {
        if (vendor.not_in_64_view && root == registry_root::local_machine_64)
            continue;
        std::wstring key = L"SOFTWARE\\" + vendor.key;
        std::vector<std::wstring> subkeys;
        if (!system_.registry_subkeys(root, key, &subkeys))
            continue;
        // An empty list becomes one empty string, so that the loop below runs once, on the version
        // subkey itself. A Zulu entry then reads SOFTWARE\Azul Systems\Zulu\zulu-17, a Microsoft
        // one SOFTWARE\Microsoft\JDK\17.0.2\hotspot\MSI.
        std::vector<std::wstring> below = vendor.below.empty() ? std::vector<std::wstring>{L""}
                                                                : std::vector<std::wstring>(vendor.below.begin(), vendor.below.end());
        for (const auto& sub : versions_highest_first(subkeys, vendor.prefix, vendor.suffix)) {
            for (const auto& rest : below) {
                std::wstring at = key + L"\\" + sub.name + (rest.empty() ? L"" : L"\\" + rest);
                std::wstring home;
                if (!system_.read_registry(root, at, vendor.value, &home))
                    continue;
                if (take_home(home_of_value(home), registry_source(root, at), sub.version.text))
                    return true;
            }
        }
    }
    return false;
}

bool runtime_search::path_folders()
{
    std::wstring path;
    if (!system_.environment(L"PATH", &path) || path.empty()) {
        note("PATH: not set");
        return false;
    }
    // The program is looked for in the folder itself, not in a bin folder below it. No key version
    // is passed, so only a release file can give one.
    for (const auto& folder : ::path_folders(path))
        if (take(folder + L"\\" + program_, "PATH folder " + u8(folder)))
            return true;
    note("PATH: no folder holds a program taken");
    return false;
}
