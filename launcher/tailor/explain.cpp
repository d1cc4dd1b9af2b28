#include "explain.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "command_line.h"
#include "config.h"
#include "launch.h"
#include "shown_text.h"
#include "splash.h"
#include "version_info.h"
#include "win32_launcher.h"

namespace {

class explain_system : public launch_system {
public:
    explain_system(HMODULE copy, const config_table* config, explanation& out)
        : copy_(copy), config_(config), out_(out)
    {
    }

    bool is_file(const std::string& path) override
    {
        bool found = win32_is_file(path);
        add("file", path + (found ? ": found" : ": missing"));
        return found;
    }

    bool read_registry(registry_root root, const std::string& key, const char* value,
                       std::string* text) override
    {
        bool ok = win32_read_registry(root, key, value, text);
        std::string name = std::string(root == registry_root::local_machine ? "HKEY_LOCAL_MACHINE\\"
                                                                            : "HKEY_CLASSES_ROOT\\") +
                           key + "\\" + (value ? value : "(default)");
        add("registry", name + (ok ? " = " + shown(*text) : ": not found"));
        return ok;
    }

    void show_splash() override
    {
        int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        add("splash", "screen " + std::to_string(width) + "x" + std::to_string(height));
        if (!config_) {
            add("splash", "none: the copy has no CONFIG");
            return;
        }
        splash_plan plan = plan_splash(copy_, *config_, width, height);
        if (!plan.entry) {
            add("splash", "none: no SplashScreen entry");
            return;
        }
        const splash_entry& e = *plan.entry;
        std::string entry = std::to_string(e.width) + "x" + std::to_string(e.height) + ";" + e.name;
        add("splash", "entry chosen: " + entry);
        if (!plan.data) {
            add("splash", "none: the copy holds no bitmap " + shown(e.name));
        } else if (plan.fault != bmp_fault::none) {
            add("splash", "none: bitmap " + e.name + " refused: " + bmp_fault_text(plan.fault));
        } else {
            add("splash", "shown: bitmap " + e.name + " " + std::to_string(plan.layout.width) + "x" +
                              std::to_string(plan.layout.height) + ", " +
                              std::to_string(plan.layout.bit_count) + " bits, title " +
                              shown(config_value(config_, "SplashScreenTitle", "My Splash Screen")));
        }
    }

    bool run(const std::string& program, const std::string& command_line, int* exit_code) override
    {
        // Nothing is started: a file Windows can run as a program is taken
        // to start, as CreateProcessA would.
        DWORD kind = 0;
        if (!GetBinaryTypeA(program.c_str(), &kind)) {
            add("start", program + " is not a program CreateProcessA can start");
            return false;
        }
        out_.would_start = true;
        out_.program = program;
        out_.command_line = command_line;
        add("start program", program);
        add("start command line", command_line);
        *exit_code = 0;
        return true;
    }

    void show_error(const char* text, const char* title) override
    {
        out_.message_title = title;
        out_.message_text = text;
        add("message box title", title);
        add("message box text", text);
    }

    void note(const char* topic, const std::string& fact) override { add(topic, fact); }

    void add(const std::string& topic, const std::string& text) { out_.facts.push_back({topic, text}); }

private:
    HMODULE copy_;
    const config_table* config_;
    explanation& out_;
};

std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7f) {
            // Launcher texts are 8-bit: each byte stands for the character of its value.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// ", product \"Zorbit\" version \"1.2\"" from the copy's version strings, or
// nothing when it names neither.
std::string product_of(HMODULE copy)
{
    HRSRC found = FindResourceA(copy, MAKEINTRESOURCEA(VS_VERSION_INFO), RT_VERSION);
    HGLOBAL loaded = found ? LoadResource(copy, found) : nullptr;
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    version_contents version;
    if (!data || !read_version_resource(std::string(data, SizeofResource(copy, found)), version))
        return "";
    std::wstring name, product_version, file_version;
    for (const auto& s : version.strings) {
        if (s.key == L"ProductName")
            name = s.value;
        else if (s.key == L"ProductVersion")
            product_version = s.value;
        else if (s.key == L"FileVersion")
            file_version = s.value;
    }
    const std::wstring& v = product_version.empty() ? file_version : product_version;
    return (name.empty() ? "" : ", product " + shown(name)) + (v.empty() ? "" : ", version " + shown(v));
}

}  // namespace

const wchar_t* skip_argument(const wchar_t* p)
{
    while (*p == L' ' || *p == L'\t')
        ++p;
    bool quoted_part = false;
    while (*p && (quoted_part || (*p != L' ' && *p != L'\t'))) {
        if (*p == L'\\') {
            size_t n = 0;
            while (p[n] == L'\\')
                ++n;
            // An odd run escapes the quote after it; an even one leaves it a quote.
            p += (p[n] == L'"' && n % 2 == 1) ? n + 1 : n;
            continue;
        }
        if (*p == L'"')
            quoted_part = !quoted_part;
        ++p;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    return p;
}

bool explain_copy(const std::string& copy, const wchar_t* user_text, explanation& out, std::string& error)
{
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(copy.c_str(), MAX_PATH, full, nullptr);
    HMODULE module = LoadLibraryExA(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        DWORD code = GetLastError();
        char text[512] = {};
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                       sizeof text, nullptr);
        error = copy + ": " + (text[0] ? text : "error " + std::to_string(code));
        while (!error.empty() && (error.back() == '\n' || error.back() == '\r'))
            error.pop_back();
        return false;
    }
    bool path_known = length > 0 && length < MAX_PATH;
    std::optional<config_table> config = module_config(module);
    const config_table* table = config ? &*config : nullptr;
    explain_system system(module, table, out);
    system.add("copy", (path_known ? std::string(full) : copy + " (full path unknown)") + product_of(module));

    const char* bytes = nullptr;
    size_t size = 0;
    const char* line_name = find_launch_line(module, &bytes, &size);
    system.add("launch line", line_name ? std::string(line_name) + " " + shown(std::string(bytes, size))
                                        : "none");
    if (!table) {
        system.add("config", "none");
    } else {
        for (int i = 0; i < table->count; ++i)
            system.add("config", table->keys[i] + "=" + table->values[i]);
    }

    wide_text user;
    user.append(user_text, wcslen(user_text));
    system.add("user arguments", shown(narrow_line(user).str()));
    narrow_text line = narrow_line(merged_line(module, user_text));
    system.add("merged line", shown(line.str()));
    int exit_code = launch_vm(line.data(), path_known ? full : nullptr, table, system);
    system.add("exit code", out.would_start ? std::string("the VM's own") : std::to_string(exit_code));
    FreeLibrary(module);
    return true;
}

std::string explanation_text(const explanation& e)
{
    std::string out;
    for (const auto& f : e.facts)
        out += f.topic + ": " + f.text + "\n";
    return out;
}

std::string explanation_json(const explanation& e)
{
    std::string out = "{\n  \"facts\": [\n";
    for (size_t i = 0; i < e.facts.size(); ++i)
        out += "    {\"topic\": " + json_string(e.facts[i].topic) + ", \"fact\": " + json_string(e.facts[i].text) +
               "}" + (i + 1 < e.facts.size() ? ",\n" : "\n");
    out += "  ],\n";
    if (e.would_start) {
        out += "  \"start\": {\"program\": " + json_string(e.program) + ", \"command_line\": " +
               json_string(e.command_line) + "}\n";
    } else {
        out += "  \"message_box\": {\"title\": " + json_string(e.message_title) + ", \"text\": " +
               json_string(e.message_text) + "},\n  \"exit_code\": -1\n";
    }
    return out + "}\n";
}
