// nuv-tailor: writes an application's launch line, CONFIG and splash bitmaps
// into a copy of the launcher, and lists what a copy holds.
//
//   nuv-tailor write SOURCE.exe OUTPUT.exe [--launch-line TEXT | --command-line TEXT]
//                    [--config TEXT] [--splash NAME BITMAP.bmp]...
//   nuv-tailor list FILE.exe
//   nuv-tailor explain [--json] COPY.exe [ARGS...]
//
// A write is checked before anything is written: the output file appears only
// when the whole copy was made and reads back as asked.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config.h"
#include "explain.h"
#include "command_line.h"
#include "pe_resources.h"
#include "shown_text.h"
#include "splash_bitmap.h"
#include "splash_choice.h"

namespace {

const char usage[] =
    "usage: nuv-tailor write SOURCE.exe OUTPUT.exe [--launch-line TEXT | --command-line TEXT]\n"
    "                        [--config TEXT] [--splash NAME BITMAP.bmp]...\n"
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
    return "BMP " + std::to_string(layout.width) + "x" + std::to_string(layout.height) + ", " +
           std::to_string(layout.bit_count) + " bits";
}

int list(const std::string& path)
{
    std::vector<resource_item> items;
    std::string error;
    if (!read_resources(path, items, error))
        throw failure{"cannot open " + error};
    for (const auto& item : items) {
        std::printf("%s/%s (%u bytes)", item.type.c_str(), item.name.c_str(), unsigned(item.bytes.size()));
        if (item.type == "TEXT")
            std::printf(": %s", shown(item.bytes).c_str());
        else if (item.type == "SPLASHSCREEN")
            std::printf(": %s", bitmap_summary(item.bytes).c_str());
        std::printf("\n");
    }
    return 0;
}

struct write_request {
    std::string source, output;
    std::optional<std::string> launch_line, command_line, config;
    std::vector<std::pair<std::string, std::string>> splash;  // upper-case name, file
};

write_request parse_write(int argc, char** argv)
{
    if (argc < 4)
        throw failure{"write needs SOURCE and OUTPUT"};
    write_request r;
    r.source = argv[2];
    r.output = argv[3];
    for (int i = 4; i < argc; ++i) {
        std::string option = argv[i];
        auto value = [&](int count) {
            if (i + count >= argc)
                throw failure{option + " needs " + (count == 1 ? "a value" : "a name and a file")};
        };
        auto set_once = [&](std::optional<std::string>& field) {
            value(1);
            if (field)
                throw failure{option + " given twice"};
            field = argv[++i];
            // A zero-length resource update would delete the resource instead.
            if (field->empty())
                throw failure{option + " needs a text that is not empty"};
        };
        if (option == "--launch-line") {
            set_once(r.launch_line);
        } else if (option == "--command-line") {
            set_once(r.command_line);
        } else if (option == "--config") {
            set_once(r.config);
        } else if (option == "--splash") {
            value(2);
            std::string name = argv[++i];
            if (!plain_name(name))
                throw failure{"splash name \"" + name + "\" is not a plain name (letters, digits, _; not starting with a digit)"};
            for (const auto& s : r.splash)
                if (s.first == upper(name))
                    throw failure{"splash name " + name + " given twice"};
            r.splash.emplace_back(upper(name), argv[++i]);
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
    for (const auto& s : r.splash) {
        std::string bytes = read_file(s.second);
        bmp_layout layout;
        bmp_fault fault = plan_bmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), layout);
        if (fault != bmp_fault::none)
            throw failure{"bitmap " + s.second + " for " + s.first + " would not be shown: " + bmp_fault_text(fault)};
        wanted[{"SPLASHSCREEN", s.first}] = bytes;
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
        }
    }

    // Resources that go: every language of each one replaced, and the other
    // launch line (CommandLine would win over a new LaunchLine).
    std::map<resource_id, std::string> result;
    for (const auto& item : existing) {
        bool replaced = wanted.count({item.type, item.name}) > 0;
        bool other_line = item.type == "TEXT" && ((r.launch_line && item.name == "COMMANDLINE") ||
                                                  (r.command_line && item.name == "LAUNCHLINE"));
        if (!replaced && !other_line)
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
int explain(int argc, char** argv)
{
    int at = 2;
    bool json = at < argc && std::string(argv[at]) == "--json";
    if (json)
        ++at;
    if (at >= argc)
        throw failure{"explain needs a launcher copy"};
    std::string copy = argv[at];
    const wchar_t* user_text = skip_program_name(GetCommandLineW());
    for (int skipped = 1; skipped <= at; ++skipped)
        user_text = skip_argument(user_text);
    explanation e;
    std::string error;
    if (!explain_copy(copy, user_text, e, error))
        throw failure{"cannot read " + error};
    std::fputs((json ? explanation_json(e) : explanation_text(e)).c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "list" && argc == 3)
            return list(argv[2]);
        if (command == "write")
            return write(parse_write(argc, argv));
        if (command == "explain")
            return explain(argc, argv);
        std::fputs(usage, stderr);
        return 2;
    } catch (const failure& f) {
        std::fprintf(stderr, "nuv-tailor: %s\n", f.text.c_str());
        return 1;
    }
}
