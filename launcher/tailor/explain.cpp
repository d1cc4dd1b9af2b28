#include "explain.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "command_line.h"
#include "config.h"
#include "launch.h"
#include "launch_facts.h"
#include "shown_text.h"
#include "splash.h"
#include "win32_launcher.h"

namespace {

// The system as it is, read-only: nothing is started and no box is shown.
class explain_system : public launch_system, public fact_sink {
public:
    explicit explain_system(explanation& out) : out_(out) {}

    bool is_file(const std::string& path) override { return win32_is_file(path); }

    bool read_registry(registry_root root, const std::string& key, const char* value,
                       std::string* text) override
    {
        return win32_read_registry(root, key, value, text);
    }

    int program_bits(const std::string& path) override { return win32_program_bits(path); }

    bool environment(const char* name, std::string* value) override { return win32_environment(name, value); }

    void show_splash() override {}

    bool run(const std::string& program, const std::string& command_line, int* exit_code) override
    {
        // Nothing is started: a file Windows can run as a program is taken
        // to start, as CreateProcessA would.
        DWORD kind = 0;
        if (!GetBinaryTypeA(program.c_str(), &kind)) {
            fact("start", program + " is not a program CreateProcessA can start");
            return false;
        }
        out_.would_start = true;
        out_.program = program;
        out_.command_line = command_line;
        fact("start program", program);
        fact("start command line", command_line);
        *exit_code = 0;
        return true;
    }

    void show_error(const char* text, const char* title) override
    {
        out_.message_title = title;
        out_.message_text = text;
    }

    void found_java_runtime(const java_runtime& runtime) override
    {
        out_.java_found = true;
        out_.java = runtime;
    }

    void fact(const std::string& topic, const std::string& text) override
    {
        out_.facts.push_back({topic, text});
    }

private:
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
    explain_system system(out);
    noting_system noting(system, system, module, table);
    narrow_text line = narrow_line(merged_line(module, user_text));
    tell_copy(system, module, path_known ? std::string(full) : copy + " (full path unknown)", table, user_text,
              line);
    int exit_code = launch_vm(line.data(), path_known ? full : nullptr, table, noting);
    system.fact("exit code", out.would_start ? std::string("the VM's own") : std::to_string(exit_code));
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
    out += "  ],\n  \"java_runtime\": ";
    if (e.java_found)
        out += "{\"program\": " + json_string(e.java.javaw) + ", \"source\": " + json_string(e.java.source) +
               ", \"bits\": " + std::to_string(e.java.bits) + "},\n";
    else
        out += "null,\n";
    out += "  \"warnings\": [";
    const char* separator = "";
    for (const auto& f : e.facts) {
        if (f.topic == "warning") {
            out += separator + json_string(f.text);
            separator = ", ";
        }
    }
    out += "],\n";
    if (e.would_start) {
        out += "  \"start\": {\"program\": " + json_string(e.program) + ", \"command_line\": " +
               json_string(e.command_line) + "}\n";
    } else {
        out += "  \"message_box\": {\"title\": " + json_string(e.message_title) + ", \"text\": " +
               json_string(e.message_text) + "},\n  \"exit_code\": -1\n";
    }
    return out + "}\n";
}
