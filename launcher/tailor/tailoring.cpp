#include "tailoring.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <set>

#include "config.h"
#include "config_check.h"
#include "icon_file.h"
#include "java_need.h"
#include "manifest_text.h"
#include "pe_file.h"
#include "shown_text.h"
#include "splash_bitmap.h"
#include "splash_choice.h"

const char tailor_usage[] =
    "usage: nuv-tailor write SOURCE.exe OUTPUT.exe [--launch-line TEXT | --command-line TEXT]\n"
    "                        [--config TEXT] [--splash NAME BITMAP.bmp]... [--icon FILE.ico]\n"
    "                        [--version KEY=VALUE]... [--manifest FILE] [--strict]\n"
    "       nuv-tailor list FILE.exe\n"
    "       nuv-tailor explain [--json] COPY.exe [ARGS...]\n";

namespace {

// Changes ASCII letters alone, whatever the locale, so "Small_1" becomes "SMALL_1". Splash names
// pass through this both when they are stored and when a CONFIG entry is looked up, which is what
// makes the two meet regardless of case.
std::string upper(std::string s)
{
    for (auto& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

// Resource names as the build script accepts them; anything else could be
// read as a numeric id ("#1", "12") or differ between tools.
bool plain_name(const std::string& name)
{
    // The uint8_t casts are needed: isalpha and isalnum are undefined for negative values, which a
    // char above 0x7f can give.
    if (name.empty() || !(isalpha(uint8_t(name[0])) || name[0] == '_'))
        return false;
    for (char c : name)
        if (!(isalnum(uint8_t(c)) || c == '_'))
            return false;
    return true;
}

// Numeric resource types as read_resources names them.
const char icon_type[] = "#3", icon_group_type[] = "#14", version_type[] = "#16", manifest_type[] = "#24";

std::string bitmap_summary(const std::string& bytes)
{
    // This is the same plan_bmp check that plan_write refuses a bitmap by, but here a fault
    // becomes part of the listing, so a copy with a bad bitmap can still be listed. A text from
    // bmp_short_text is just a warning added after the dimensions.
    bmp_layout layout;
    bmp_fault fault = plan_bmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), layout);
    if (fault != bmp_fault::none)
        return std::string("refused by the splash: ") + bmp_fault_text(fault);
    std::string cut = bmp_short_text(layout, bytes.size());
    return "BMP " + std::to_string(layout.width) + "x" + std::to_string(layout.height) + ", " +
           std::to_string(layout.bit_count) + " bits" + (cut.empty() ? "" : "; warning: " + cut);
}

std::string icon_group_summary(const std::string& group, const std::vector<resource_item>& items)
{
    std::vector<uint16_t> ids = icon_group_ids(group);
    std::string text = "icon group of " + std::to_string(ids.size()) + " images";
    for (size_t i = 0; i < ids.size(); ++i) {
        // The text stays "missing" when the group names an id that no icon image has. The search
        // does not stop at a match, so of several languages of one image the last is described.
        std::string image = "missing";
        for (const auto& item : items)
            if (item.type == icon_type && item.name == "#" + std::to_string(ids[i]))
                image = icon_image_summary(item.bytes);
        text += (i ? "; " : ": ") + image;
    }
    return text;
}

bool digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// Empty when a SplashScreen value has the form the launcher reads,
// WIDTHxHEIGHT;NAME; else what is wrong, with the entry it likely meant.
std::string splash_form_fault(const std::string& value)
{
    size_t x = value.find('x'), semicolon = value.find(';');
    std::string size = value.substr(0, semicolon);
    auto pixels = [](const std::string& s) {
        return digits(s) && s.size() <= 5 && s.find_first_not_of('0') != std::string::npos;
    };
    bool size_ok = x != std::string::npos && x < size.size() && pixels(size.substr(0, x)) && pixels(size.substr(x + 1));
    std::string name = semicolon == std::string::npos ? "" : value.substr(semicolon + 1);
    if (size_ok && semicolon == std::string::npos)
        return " names no bitmap: the launcher reads WIDTHxHEIGHT;NAME, as in SplashScreen=" + value + ";NAME";
    if (size_ok && plain_name(name))
        return "";
    // What was likely meant: a size and a name, whatever joins them.
    size_t cut = value.find_first_of(",;: /|");
    std::string meant_size = cut == std::string::npos ? value : value.substr(0, cut);
    std::string meant_name = cut == std::string::npos ? "" : value.substr(cut + 1);
    if (x == std::string::npos || !digits(meant_size.substr(0, meant_size.find('x')))) {
        meant_name = value;
        meant_size = "640x480";
    }
    if (!plain_name(meant_name))
        meant_name = "NAME";
    return " is not of the form the launcher reads, WIDTHxHEIGHT;NAME (a screen size in pixels, then the "
           "bitmap's name): write it as in SplashScreen=" + meant_size + ";" + meant_name;
}

// An option as write takes it, for the message of one given without its value.
std::string option_form(const std::string& option)
{
    if (option == "--splash")
        return "--splash NAME BITMAP.bmp";
    if (option == "--icon")
        return "--icon FILE.ico (or FILE.png)";
    if (option == "--manifest")
        return "--manifest FILE";
    if (option == "--version")
        return "--version KEY=VALUE";
    return option + " TEXT";
}

// A resource without its language. plan_write keys the new resources by this, so that one new
// resource displaces the existing ones of that type and name in every language.
struct resource_key {
    std::string type, name;
    bool operator<(const resource_key& o) const { return type != o.type ? type < o.type : name < o.name; }
};

} // namespace

std::string read_file(const std::string& path)
{
    std::string bytes, error;
    if (!read_bytes(path, bytes, error))
        throw failure{"cannot read " + path + ": " + error};
    return bytes;
}

std::string open_copy(const std::string& path, std::vector<resource_item>& items)
{
    std::string bytes, error;
    if (!read_bytes(path, bytes, error))
        throw failure{"cannot open " + path + ": " + error};
    // The error string doubles as the result: empty means the bytes were parsed. An unreadable
    // file and a damaged one are thus refused with the same prefix, and differ in the reason.
    error = read_pe_resources(bytes, items);
    if (!error.empty())
        throw failure{"cannot open " + path + ": " + error};
    return bytes;
}

int list_copy(const std::string& path)
{
    std::vector<resource_item> items;
    std::string image = open_copy(path, items);
    std::printf("kind: %s launcher\n", launcher_kind_text(pe_subsystem(image)));
    std::fputs(listing(items).c_str(), stdout);
    return 0;
}

resource_set resource_set_of(const std::vector<resource_item>& items)
{
    // The map orders by type, name and language, so two sets compare equal whatever order their
    // files hold the resources in. Items that share all three collapse into the last one.
    resource_set found;
    for (const auto& item : items)
        found[{item.type, item.name, item.language}] = item.bytes;
    return found;
}

std::string listing(const std::vector<resource_item>& items)
{
    std::string out;
    auto print = [&out](const std::string& s) { out += s; };
    for (const auto& item : items) {
        print(item.type + "/" + item.name + " (" + std::to_string(item.bytes.size()) + " bytes)");
        version_contents version;
        if (item.type == "TEXT") {
            print(": " + shown(item.bytes));
        } else if (item.type == "SPLASHSCREEN") {
            print(": " + bitmap_summary(item.bytes));
        } else if (item.type == icon_group_type) {
            // A group holds the ids of its images and not their contents, so the summary needs the
            // full list of items.
            print(": " + icon_group_summary(item.bytes, items));
        } else if (item.type == icon_type) {
            print(": icon image " + icon_image_summary(item.bytes));
        } else if (item.type == manifest_type) {
            std::string level = execution_level(item.bytes);
            print(": manifest, execution level " + (level.empty() ? std::string("not given") : level));
        } else if (item.type == version_type && read_version_resource(item.bytes, version)) {
            print(": version information, file version " + fixed_version_text(version.file_ms, version.file_ls) +
                  ", product version " + fixed_version_text(version.product_ms, version.product_ls));
            for (const auto& s : version.strings)
                print("\n  " + shown(s.key) + ": " + shown(s.value));
        }
        print("\n");
    }
    return out;
}

write_request parse_write(const arguments& args)
{
    int argc = args.count();
    const char form[] = ": nuv-tailor write SOURCE.exe OUTPUT.exe [options]";
    if (argc < 3 || args.wide[2].rfind(L"--", 0) == 0)
        throw failure{std::string("write needs SOURCE (the launcher to copy) and OUTPUT (the copy to write)") + form};
    if (argc < 4 || args.wide[3].rfind(L"--", 0) == 0)
        throw failure{"write needs OUTPUT (the copy to write) after SOURCE " + args.path(2) + form};
    write_request r;
    r.source = args.path(2);
    r.output = args.path(3);
    for (int i = 4; i < argc; ++i) {
        std::string option = args.text(i, "the option");
        auto value = [&](int count) {
            if (i + count >= argc)
                throw failure{option + " needs " + (count == 1 ? "a value" : "a name and a file") + ": " +
                              option_form(option)};
        };
        auto set_once = [&](std::optional<std::string>& field, const char* what) {
            value(1);
            if (field)
                throw failure{option + " given twice: give it once"};
            field = what ? args.text(++i, what) : args.path(++i);
            // A zero-length resource update would delete the resource instead.
            if (field->empty())
                throw failure{option + " needs a text that is not empty: leave the option out to keep the "
                              "source's"};
        };
        if (option == "--strict") {
            r.strict = true;
        } else if (option == "--launch-line") {
            set_once(r.launch_line, "the launch line");
        } else if (option == "--command-line") {
            set_once(r.command_line, "the command line");
        } else if (option == "--config") {
            set_once(r.config, "the CONFIG");
        } else if (option == "--icon") {
            set_once(r.icon, nullptr);
        } else if (option == "--manifest") {
            set_once(r.manifest, nullptr);
        } else if (option == "--version") {
            value(1);
            const std::wstring& entry = args.wide[size_t(++i)];
            size_t eq = entry.find(L'=');
            if (eq == std::wstring::npos)
                throw failure{"--version " + shown(entry) + " is not KEY=VALUE: write it as in --version "
                              "ProductName=Acme"};
            std::string key;
            for (wchar_t c : entry.substr(0, eq))
                key += c < 0x80 ? char(c) : '\x80';  // no key holds one
            if (!is_version_key(key))
                throw failure{"--version key " + shown(entry.substr(0, eq)) + " is not one of " +
                              version_keys_text()};
            for (const auto& v : r.version)
                if (v.key == entry.substr(0, eq))
                    throw failure{"--version key " + key + " given twice: give each key once"};
            r.version.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
        } else if (option == "--splash") {
            value(2);
            std::string name = args.text(++i, "the splash name");
            if (!plain_name(name))
                throw failure{"splash name \"" + name + "\" is not a plain name (letters, digits, _; not starting with a digit)"};
            for (const auto& s : r.splash)
                if (s.first == upper(name))
                    throw failure{"splash name " + name + " given twice (names are read in upper case): give "
                                  "each bitmap a name of its own"};
            r.splash.emplace_back(upper(name), args.path(++i));
        } else {
            throw failure{"unknown option " + option + ": the options of write are --launch-line, "
                          "--command-line, --config, --splash, --icon, --version, --manifest and --strict"};
        }
    }
    if (r.launch_line && r.command_line)
        throw failure{"give --launch-line or --command-line, not both (a command line wins over a launch "
                      "line)"};
    return r;
}

resource_set plan_write(const write_request& r, const std::string& source_image,
                        const std::vector<resource_item>& existing)
{
    // What the copy will hold under our types, with everything checked first.
    std::map<resource_key, std::string> wanted;
    if (r.launch_line)
        wanted[{"TEXT", "LAUNCHLINE"}] = *r.launch_line;
    if (r.command_line)
        wanted[{"TEXT", "COMMANDLINE"}] = *r.command_line;
    if (r.config) {
        config_table table = parse_config(r.config->data(), r.config->size());
        for (int i = 0; i < table.count; ++i) {
            std::string entry = "CONFIG entry " + std::to_string(i + 1) + " (" +
                                shown(table.keys[i] + (table.values[i].empty() ? "" : "=" + table.values[i])) + ")";
            if (table.keys[i].empty())
                throw failure{entry + " has no key: write entries KEY=VALUE joined by | (with nothing "
                                      "between two |, or after the last)"};
            if (table.keys[i] == "JavaVMBits" && table.values[i] != "32" && table.values[i] != "64")
                throw failure{entry + ": JavaVMBits must be 32 or 64: write JavaVMBits=64 (or 32), or leave it "
                                      "out to take a runtime of either kind"};
            if (table.keys[i] == "JavaRuntimeDir" && table.values[i].empty())
                throw failure{entry + ": JavaRuntimeDir needs a folder after ="};
        }
        std::string java_fault = java_config_fault(table);
        if (!java_fault.empty())
            throw failure{"CONFIG: " + java_fault};
        wanted[{"TEXT", "CONFIG"}] = *r.config;
    }
    std::vector<std::string> warnings;
    if (r.config)
        warnings = config_warnings(parse_config(r.config->data(), r.config->size()));
    if (pe_signed(source_image))
        warnings.push_back(r.source + " is signed: its certificate table is dropped, since a tailored copy cannot "
                           "stay signed");
    for (const auto& s : r.splash) {
        std::string bytes = read_file(s.second);
        bmp_layout layout;
        bmp_fault fault = plan_bmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), layout);
        if (fault != bmp_fault::none)
            throw failure{"bitmap " + s.second + " for " + s.first + " would not be shown: " + bmp_fault_text(fault)};
        std::string cut = bmp_short_text(layout, bytes.size());
        if (!cut.empty())
            warnings.push_back("bitmap " + s.second + " for " + s.first + ": " + cut);
        wanted[{"SPLASHSCREEN", s.first}] = bytes;
    }
    if (r.manifest) {
        std::string bytes = read_file(*r.manifest);
        std::string fault = manifest_fault(bytes);
        if (!fault.empty())
            throw failure{"manifest " + *r.manifest + " refused: " + fault};
        wanted[{manifest_type, "#1"}] = bytes;
    }
    if (!r.version.empty()) {
        std::wstring too_long;
        std::string resource = version_resource(r.version, &too_long);
        if (resource.empty())
            throw failure{"--version " + std::string(too_long.begin(), too_long.end()) + ": the version strings do not fit in a version resource "
                          "(65535 bytes at most, in UTF-16): shorten its value"};
        wanted[{version_type, "#1"}] = resource;
        for (const auto& v : r.version) {
            uint32_t ms, ls;
            std::string key(v.key.begin(), v.key.end());  // a known key: ASCII
            if ((key == "FileVersion" || key == "ProductVersion") && !fixed_version(v.value, ms, ls))
                warnings.push_back("--version " + key + "=" + shown(v.value) + " does not start with a version "
                                   "number (one to four numbers of 0-65535, such as 1.2.3), so the fixed " +
                                   (key == "FileVersion" ? "file" : "product") +
                                   " version Windows shows is 0.0.0.0: give a value that starts with one, as in " +
                                   key + "=1.0.0");
        }
    }
    // The icons that only the groups being replaced use go with them.
    std::set<std::string> grouped_icons;
    if (r.icon) {
        std::vector<icon_image> images;
        std::string fault = read_icon_file(read_file(*r.icon), images);
        if (!fault.empty())
            throw failure{"icon " + *r.icon + " refused: " + fault};
        std::set<std::string> kept_icons;
        for (const auto& item : existing)
            if (item.type == icon_group_type)
                for (uint16_t id : icon_group_ids(item.bytes))
                    grouped_icons.insert("#" + std::to_string(id));
        for (const auto& item : existing)
            if (item.type == icon_type && !grouped_icons.count(item.name))
                kept_icons.insert(item.name);
        std::vector<uint16_t> ids;
        for (uint16_t id = 1; ids.size() < images.size(); ++id)
            if (!kept_icons.count("#" + std::to_string(id)))
                ids.push_back(id);
        for (size_t i = 0; i < images.size(); ++i)
            wanted[{icon_type, "#" + std::to_string(ids[i])}] = images[i].bytes;
        wanted[{icon_group_type, "#1"}] = icon_group(images, ids);
    }

    // The bitmaps the copy will hold: the new ones and those kept.
    std::map<std::string, std::string> bitmaps;
    std::optional<std::string> config = r.config;
    for (const auto& item : existing) {
        if (item.type == "SPLASHSCREEN" && !bitmaps.count(item.name))
            bitmaps[item.name] = item.bytes;
        if (item.type == "TEXT" && item.name == "CONFIG" && !config)
            config = item.bytes;
    }
    for (const auto& s : r.splash)
        bitmaps[s.first] = wanted[{"SPLASHSCREEN", s.first}];
    if (config) {
        config_table table = parse_config(config->data(), config->size());
        for (int i = 0; i < table.count; ++i) {
            if (table.keys[i] != "SplashScreen")
                continue;
            splash_entry entry = parse_splash_entry(table.values[i]);
            std::string what = "SplashScreen entry " + shown(table.values[i]);
            std::string form_fault = splash_form_fault(table.values[i]);
            if (!form_fault.empty())
                throw failure{what + form_fault};
            auto found = bitmaps.find(upper(entry.name));
            if (found == bitmaps.end())
                throw failure{what + " names the bitmap " + entry.name + ", which is not given (--splash " +
                              entry.name + " FILE)"};
            bmp_layout layout;
            bmp_fault fault = plan_bmp(reinterpret_cast<const uint8_t*>(found->second.data()),
                                       found->second.size(), layout);
            if (fault != bmp_fault::none)
                throw failure{what + ": the bitmap " + entry.name + " in " + r.source +
                              " would not be shown: " + bmp_fault_text(fault)};
            // The splash window takes the bitmap's own size, not the entry's.
            if (layout.width > entry.width || layout.height > entry.height)
                warnings.push_back(what + ": the bitmap " + upper(entry.name) + " is " + std::to_string(layout.width) +
                                   "x" + std::to_string(layout.height) + ", larger than the entry's screen size " +
                                   std::to_string(entry.width) + "x" + std::to_string(entry.height) +
                                   ": on a screen of that size the splash does not fit; make the bitmap at most " +
                                   std::to_string(entry.width) + "x" + std::to_string(entry.height) +
                                   ", or give it an entry of its own size");
        }
    }
    if (r.strict && !warnings.empty()) {
        std::string text = "refused (--strict), nothing written:";
        for (const auto& w : warnings)
            text += "\n  " + w;
        throw failure{text};
    }
    for (const auto& w : warnings)
        std::fprintf(stderr, "nuv-tailor: warning: %s\n", w.c_str());

    // Resources that go: every language of each one replaced, the other
    // launch line (CommandLine would win over a new LaunchLine), and with a
    // new icon, version or manifest every earlier one of its kind.
    resource_set result;
    for (const auto& item : existing) {
        bool replaced = wanted.count({item.type, item.name}) > 0;
        bool other_line = item.type == "TEXT" && ((r.launch_line && item.name == "COMMANDLINE") ||
                                                  (r.command_line && item.name == "LAUNCHLINE"));
        bool same_kind = (r.icon && (item.type == icon_group_type ||
                                     (item.type == icon_type && grouped_icons.count(item.name)))) ||
                         (!r.version.empty() && item.type == version_type) ||
                         (r.manifest && item.type == manifest_type);
        if (!replaced && !other_line && !same_kind)
            result[{item.type, item.name, item.language}] = item.bytes;
    }
    const unsigned short neutral = 0;  // LANG_NEUTRAL, SUBLANG_NEUTRAL
    for (const auto& w : wanted)
        result[{w.first.type, w.first.name, neutral}] = w.second;
    return result;
}
