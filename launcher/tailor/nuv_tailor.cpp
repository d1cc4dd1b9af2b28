// nuv-tailor: writes an application's launch line, CONFIG, splash bitmaps,
// icon, version information and manifest into a copy of the launcher, and
// lists what a copy holds.
//
//   nuv-tailor write SOURCE.exe OUTPUT.exe [--launch-line TEXT | --command-line TEXT]
//                    [--config TEXT] [--splash NAME BITMAP.bmp]... [--icon FILE.ico]
//                    [--version KEY=VALUE]... [--manifest FILE] [--strict]
//   nuv-tailor list FILE.exe
//   nuv-tailor explain [--json] COPY.exe [ARGS...]
//
// A write is checked before anything is written: the output file appears only
// when the whole copy was made and reads back as asked. What is allowed but
// likely a mistake (a key the launcher does not read, a cut bitmap) is
// told as a warning on standard error; --strict refuses it instead.
//
// Exit codes: 0 done, 1 refused or failed, 2 usage; explain: 0 the copy
// would start a VM, 2 it would show a message box, 1 explain's own errors.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config.h"
#include "config_check.h"
#include "explain.h"
#include "command_line.h"
#include "icon_file.h"
#include "manifest_text.h"
#include "pe_resources.h"
#include "shown_text.h"
#include "splash_bitmap.h"
#include "splash_choice.h"
#include "version_info.h"

namespace {

const char usage[] =
    "usage: nuv-tailor write SOURCE.exe OUTPUT.exe [--launch-line TEXT | --command-line TEXT]\n"
    "                        [--config TEXT] [--splash NAME BITMAP.bmp]... [--icon FILE.ico]\n"
    "                        [--version KEY=VALUE]... [--manifest FILE] [--strict]\n"
    "       nuv-tailor list FILE.exe\n"
    "       nuv-tailor explain [--json] COPY.exe [ARGS...]\n";

struct failure {
    std::string text;
};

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
    if (name.empty() || !(isalpha(uint8_t(name[0])) || name[0] == '_'))
        return false;
    for (char c : name)
        if (!(isalnum(uint8_t(c)) || c == '_'))
            return false;
    return true;
}

std::string read_file(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw failure{"cannot read " + path + ": " + system_error_text(GetLastError())};
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    BOOL ok;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0)
        bytes.append(buffer, got);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok)
        throw failure{"cannot read " + path + ": " + system_error_text(error)};
    return bytes;
}

std::string bitmap_summary(const std::string& bytes)
{
    bmp_layout layout;
    bmp_fault fault = plan_bmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), layout);
    if (fault != bmp_fault::none)
        return std::string("refused by the splash: ") + bmp_fault_text(fault);
    std::string cut = bmp_short_text(layout, bytes.size());
    return "BMP " + std::to_string(layout.width) + "x" + std::to_string(layout.height) + ", " +
           std::to_string(layout.bit_count) + " bits" + (cut.empty() ? "" : "; warning: " + cut);
}

// Numeric resource types as read_resources names them.
const char icon_type[] = "#3", icon_group_type[] = "#14", version_type[] = "#16", manifest_type[] = "#24";

std::string icon_group_summary(const std::string& group, const std::vector<resource_item>& items)
{
    std::vector<uint16_t> ids = icon_group_ids(group);
    std::string text = "icon group of " + std::to_string(ids.size()) + " images";
    for (size_t i = 0; i < ids.size(); ++i) {
        std::string image = "missing";
        for (const auto& item : items)
            if (item.type == icon_type && item.name == "#" + std::to_string(ids[i]))
                image = icon_image_summary(item.bytes);
        text += (i ? "; " : ": ") + image;
    }
    return text;
}

int list(const std::string& path)
{
    std::vector<resource_item> items;
    std::string error;
    if (!read_resources(path, items, error))
        throw failure{"cannot open " + error};
    for (const auto& item : items) {
        std::printf("%s/%s (%u bytes)", item.type.c_str(), item.name.c_str(), unsigned(item.bytes.size()));
        version_contents version;
        if (item.type == "TEXT") {
            std::printf(": %s", shown(item.bytes).c_str());
        } else if (item.type == "SPLASHSCREEN") {
            std::printf(": %s", bitmap_summary(item.bytes).c_str());
        } else if (item.type == icon_group_type) {
            std::printf(": %s", icon_group_summary(item.bytes, items).c_str());
        } else if (item.type == icon_type) {
            std::printf(": icon image %s", icon_image_summary(item.bytes).c_str());
        } else if (item.type == manifest_type) {
            std::string level = execution_level(item.bytes);
            std::printf(": manifest, execution level %s", level.empty() ? "not given" : level.c_str());
        } else if (item.type == version_type && read_version_resource(item.bytes, version)) {
            std::printf(": version information, file version %s, product version %s",
                        fixed_version_text(version.file_ms, version.file_ls).c_str(),
                        fixed_version_text(version.product_ms, version.product_ls).c_str());
            for (const auto& s : version.strings)
                std::printf("\n  %s: %s", shown(s.key).c_str(), shown(s.value).c_str());
        }
        std::printf("\n");
    }
    return 0;
}

// The program's arguments as given (UTF-16), and in the ANSI code page
// where a text must be 8-bit: the launch line, CONFIG and file names.
struct arguments {
    std::vector<std::wstring> wide;

    int count() const { return int(wide.size()); }
    std::string narrow(int i, const std::string& what) const
    {
        const std::wstring& w = wide[size_t(i)];
        std::string out(w.size() * 4 + 1, '\0');
        int n = w.empty() ? 0
                          : WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), &out[0], int(out.size()),
                                                nullptr, nullptr);
        out.resize(size_t(n));
        // A character the code page cannot hold would come back as another.
        std::wstring back(w.size() + 1, L'\0');
        int m = out.empty() ? 0
                            : MultiByteToWideChar(CP_ACP, 0, out.data(), int(out.size()), &back[0],
                                                  int(back.size()));
        back.resize(size_t(m));
        if (back != w)
            throw failure{what + " " + shown(w) + " holds a character that the ANSI code page (" +
                          std::to_string(GetACP()) + ") cannot hold"};
        return out;
    }
};

struct write_request {
    std::string source, output;
    std::optional<std::string> launch_line, command_line, config, icon, manifest;
    std::vector<std::pair<std::string, std::string>> splash;  // upper-case name, file
    std::vector<version_string> version;
    bool strict = false;  // warnings refuse the write
};

write_request parse_write(const arguments& args)
{
    int argc = args.count();
    if (argc < 4)
        throw failure{"write needs SOURCE and OUTPUT"};
    write_request r;
    r.source = args.narrow(2, "the file name");
    r.output = args.narrow(3, "the file name");
    for (int i = 4; i < argc; ++i) {
        std::string option = args.narrow(i, "the option");
        auto value = [&](int count) {
            if (i + count >= argc)
                throw failure{option + " needs " + (count == 1 ? "a value" : "a name and a file")};
        };
        auto set_once = [&](std::optional<std::string>& field, const char* what) {
            value(1);
            if (field)
                throw failure{option + " given twice"};
            field = args.narrow(++i, what);
            // A zero-length resource update would delete the resource instead.
            if (field->empty())
                throw failure{option + " needs a text that is not empty"};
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
            set_once(r.icon, "the file name");
        } else if (option == "--manifest") {
            set_once(r.manifest, "the file name");
        } else if (option == "--version") {
            value(1);
            const std::wstring& entry = args.wide[size_t(++i)];
            size_t eq = entry.find(L'=');
            if (eq == std::wstring::npos)
                throw failure{"--version " + shown(entry) + " is not KEY=VALUE"};
            std::string key;
            for (wchar_t c : entry.substr(0, eq))
                key += c < 0x80 ? char(c) : '\x80';  // no key holds one
            if (!is_version_key(key))
                throw failure{"--version key " + shown(entry.substr(0, eq)) + " is not one of " +
                              version_keys_text()};
            for (const auto& v : r.version)
                if (v.key == entry.substr(0, eq))
                    throw failure{"--version key " + key + " given twice"};
            r.version.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
        } else if (option == "--splash") {
            value(2);
            std::string name = args.narrow(++i, "the splash name");
            if (!plain_name(name))
                throw failure{"splash name \"" + name + "\" is not a plain name (letters, digits, _; not starting with a digit)"};
            for (const auto& s : r.splash)
                if (s.first == upper(name))
                    throw failure{"splash name " + name + " given twice"};
            r.splash.emplace_back(upper(name), args.narrow(++i, "the file name"));
        } else {
            throw failure{"unknown option " + option};
        }
    }
    if (r.launch_line && r.command_line)
        throw failure{"give --launch-line or --command-line, not both"};
    return r;
}

struct resource_key {
    std::string type, name;
    bool operator<(const resource_key& o) const { return type != o.type ? type < o.type : name < o.name; }
};

struct resource_id {
    std::string type, name;
    WORD language;
    bool operator<(const resource_id& o) const
    {
        if (type != o.type)
            return type < o.type;
        return name != o.name ? name < o.name : language < o.language;
    }
    bool operator==(const resource_id& o) const { return type == o.type && name == o.name && language == o.language; }
};

// A type or name as read_resources gives it ("#n" for numeric ids) in the
// form the resource calls take.
LPCSTR resource_arg(const std::string& id)
{
    if (id.size() > 1 && id[0] == '#')
        return MAKEINTRESOURCEA(std::stoul(id.substr(1)));
    return id.c_str();
}

int write(const write_request& r)
{
    std::vector<resource_item> existing;
    std::string error;
    if (!read_resources(r.source, existing, error))
        throw failure{"cannot open " + error};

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
                throw failure{entry + " has no key"};
            if (table.keys[i] == "JavaVMBits" && table.values[i] != "32" && table.values[i] != "64")
                throw failure{entry + ": JavaVMBits must be 32 or 64"};
            if (table.keys[i] == "JavaRuntimeDir" && table.values[i].empty())
                throw failure{entry + ": JavaRuntimeDir needs a folder after ="};
        }
        wanted[{"TEXT", "CONFIG"}] = *r.config;
    }
    std::vector<std::string> warnings;
    if (r.config)
        warnings = config_warnings(parse_config(r.config->data(), r.config->size()));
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
    if (!r.version.empty())
        wanted[{version_type, "#1"}] = version_resource(r.version);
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
            if (entry.name.empty())
                throw failure{what + " names no bitmap"};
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
                                   ": on a screen of that size the splash does not fit");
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
    std::map<resource_id, std::string> result;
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
    const WORD neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
    for (const auto& w : wanted)
        result[{w.first.type, w.first.name, neutral}] = w.second;

    std::string temp = r.output + ".tmp" + std::to_string(GetCurrentProcessId());
    if (!CopyFileA(r.source.c_str(), temp.c_str(), FALSE))
        throw failure{"cannot write " + temp + ": " + system_error_text(GetLastError())};
    auto discard = [&](const std::string& why) {
        DeleteFileA(temp.c_str());
        return failure{why};
    };
    // The whole resource set is written anew: Wine keeps a file's resources
    // that an update deletes.
    HANDLE update = BeginUpdateResourceA(temp.c_str(), TRUE);
    if (!update)
        throw discard("cannot update " + r.output + ": " + system_error_text(GetLastError()));
    bool ok = true;
    for (const auto& item : result)
        ok = ok && UpdateResourceA(update, resource_arg(item.first.type), resource_arg(item.first.name),
                                   item.first.language, const_cast<char*>(item.second.data()),
                                   DWORD(item.second.size()));
    DWORD update_error = ok ? 0 : GetLastError();
    if (!EndUpdateResourceA(update, !ok) || !ok)
        throw discard("cannot update " + r.output + ": " + system_error_text(ok ? GetLastError() : update_error));

    // Read the copy back: it must hold exactly that set.
    std::vector<resource_item> written;
    if (!read_resources(temp, written, error))
        throw discard("cannot read back " + r.output + ": " + error);
    std::map<resource_id, std::string> found;
    for (const auto& item : written)
        found[{item.type, item.name, item.language}] = item.bytes;
    if (found != result)
        throw discard("the copy does not read back as written");
    if (!MoveFileExA(temp.c_str(), r.output.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        throw discard("cannot write " + r.output + ": " + system_error_text(GetLastError()));
    std::printf("wrote %s\n", r.output.c_str());
    return 0;
}

// ARGS are passed on as the copy would get them: the rest of this program's
// command line, unchanged.
int explain(const arguments& args)
{
    int at = 2;
    bool json = at < args.count() && args.wide[size_t(at)] == L"--json";
    if (json)
        ++at;
    if (at >= args.count())
        throw failure{"explain needs a launcher copy"};
    std::string copy = args.narrow(at, "the file name");
    const wchar_t* user_text = skip_program_name(GetCommandLineW());
    for (int skipped = 1; skipped <= at; ++skipped)
        user_text = skip_argument(user_text);
    explanation e;
    std::string error;
    if (!explain_copy(copy, user_text, e, error))
        throw failure{"cannot read " + error};
    std::fputs((json ? explanation_json(e) : explanation_text(e)).c_str(), stdout);
    return e.would_start ? 0 : 2;
}

} // namespace

// Wide arguments: --version values keep every Unicode character.
int wmain(int argc, wchar_t** argv)
{
    arguments args;
    args.wide.assign(argv, argv + argc);
    std::wstring command = argc > 1 ? argv[1] : L"";
    try {
        if (command == L"list" && argc == 3)
            return list(args.narrow(2, "the file name"));
        if (command == L"write")
            return write(parse_write(args));
        if (command == L"explain")
            return explain(args);
        std::fputs(usage, stderr);
        return 2;
    } catch (const failure& f) {
        std::fprintf(stderr, "nuv-tailor: %s\n", f.text.c_str());
        return 1;
    }
}
