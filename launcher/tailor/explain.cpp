/*
 * Runs the launcher's own launch_vm against a system object that answers questions from the real
 * machine but records starts, message boxes and the splash in an explanation instead of performing
 * them. explain_copy maps the copy as data, reads its CONFIG, tells what the copy is, lets
 * launch_vm decide, then checks the install around it. The results land in one explanation, as
 * named fields and an ordered list of facts. The route, the warnings and the tool's exit code are
 * derived from those, so they mean something only once explain_copy has returned true.
 */
#include "explain.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "command_line.h"
#include "config.h"
#include "config_check.h"
#include "install_check.h"
#include "java_need.h"
#include "launch.h"
#include "launch_facts.h"
#include "pe_file.h"
#include "shown_text.h"
#include "splash.h"
#include "resources.h"
#include "text_codes.h"
#include "win32_launcher.h"

namespace {

// The system as it is, read-only: nothing is started and no box is shown.
class explain_system : public launch_system, public fact_sink {
public:
    // Neither out nor config is owned, so both must outlive this object. config is null for a copy
    // without CONFIG, which show_splash has to test.
    explain_system(explanation& out, HMODULE module, const config_table* config, launcher_kind kind)
        : out_(out), module_(module), config_(config), kind_(kind)
    {
    }

    launcher_kind kind() const override { return kind_; }

    bool is_file(const std::wstring& path) override { return win32_is_file(path); }

    bool read_registry(registry_root root, const std::wstring& key, const wchar_t* value,
                       std::wstring* text) override
    {
        return win32_read_registry(root, key, value, text);
    }

    int program_bits(const std::wstring& path) override { return win32_program_bits(path); }

    bool environment(const wchar_t* name, std::wstring* value) override { return win32_environment(name, value); }

    file_read read_file(const std::wstring& path, size_t limit, std::string* bytes) override
    {
        return win32_read_file(path, limit, bytes);
    }

    // What noting_system tells as facts, kept as fields.
    void show_splash() override
    {
        if (!config_) {
            out_.splash_reason = "the copy has no CONFIG";
            return;
        }
        // The choice depends on the size of the primary screen at this moment, so the same copy
        // can be told another splash on another machine.
        splash_plan plan = plan_splash(module_, *config_, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        if (!plan.entry) {
            out_.splash_reason = "no SplashScreen entry";
            return;
        }
        const splash_entry& e = *plan.entry;
        // Rebuilt from the parsed parts, not copied from CONFIG: a value "640xx480;;SMALL" is told
        // as "640x480;SMALL".
        out_.splash_entry = std::to_string(e.width) + "x" + std::to_string(e.height) + ";" + e.name;
        out_.splash_bitmap = e.name;
        out_.splash_shown = plan.shown();
        // Missing data is tested before the fault, as only a bitmap that is there can be refused.
        // The title is set in the last case alone.
        if (!plan.data)
            out_.splash_reason = "the copy holds no bitmap " + shown(e.name);
        else if (plan.fault != bmp_fault::none)
            out_.splash_reason = std::string("bitmap ") + e.name + " refused: " + bmp_fault_text(plan.fault);
        else
            out_.splash_title = wide_to_utf8(ansi_to_wide(config_value(config_, "SplashScreenTitle", "My Splash Screen")));
    }

    bool run(const std::wstring& program, const std::wstring& command_line, int* exit_code) override
    {
        // Nothing is started: a file Windows can run as a program is taken
        // to start, as CreateProcessW would.
        DWORD kind = 0;
        // Success or failure is all that counts here; the kind itself is not used. A DLL or a text
        // file fails, and launch_vm is told false with the reason kept as a fact.
        if (!GetBinaryTypeW(program.c_str(), &kind)) {
            fact("start", wide_to_utf8(program) + " is not a program CreateProcessW can start");
            return false;
        }
        // would_start becomes true here and nowhere else, and route, tool_exit_code and the JSON
        // all turn on it. The 0 put in exit_code is a filler, since no VM ran: explain_copy writes
        // "the VM's own" as the exit code fact instead.
        out_.would_start = true;
        out_.program = wide_to_utf8(program);
        out_.command_line = wide_to_utf8(command_line);
        fact("start program", out_.program);
        fact("start command line", out_.command_line);
        *exit_code = 0;
        return true;
    }

    void show_error(const char* text, const char* title) override
    {
        // A later message replaces an earlier one, whether it came through here or through
        // tell_need, so the fields hold the last box of the run.
        out_.message_title = title;
        out_.message_text = text;
    }

    bool registry_subkeys(registry_root root, const std::wstring& key, std::vector<std::wstring>* names) override
    {
        return win32_registry_subkeys(root, key, names);
    }


    std::wstring final_path(const std::wstring& path) override { return win32_final_path(path); }

    std::wstring product_name() override { return module_product_name(module_); }

    // The box is not shown, and the page not opened.
    bool tell_need(const std::wstring& text, const std::wstring& title, const std::wstring& download_url) override
    {
        out_.message_title = wide_to_utf8(title);
        out_.message_text = wide_to_utf8(need_box_text(text, download_url));
        return false;
    }

    void open_page(const std::wstring& url) override { (void)url; }

    void java_candidate_seen(const java_candidate& candidate) override { out_.candidates.push_back(candidate); }

    void found_java_runtime(const java_runtime& runtime) override
    {
        // The flag tells a found runtime from the default one in out_.java; without it the JSON
        // writes null.
        out_.java_found = true;
        out_.java = runtime;
    }

    void found_jar(const std::wstring& jar) override { out_.jar = wide_to_utf8(jar); }
    void found_native_vm(const std::wstring& path) override { out_.native_vm = wide_to_utf8(path); }
    void found_vm_options(const vm_options_outcome& outcome) override
    {
        // An outcome without options is still an outcome: the flag lets the JSON give an object
        // for it, and null only when no outcome was told.
        out_.vm_options_told = true;
        out_.vm_options = outcome;
    }

    void fact(const std::string& topic, const std::string& text) override
    {
        out_.facts.push_back({topic, text});
    }

private:
    explanation& out_;
    HMODULE module_;
    const config_table* config_;
    launcher_kind kind_;
};

// The install as Windows' file calls see it.
class win32_install_view : public install_view {
public:
    bool is_file(const std::wstring& path) override { return win32_is_file(path); }
    bool is_folder(const std::wstring& path) override
    {
        DWORD attributes = GetFileAttributesW(path.c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so without the first
        // test a missing path would pass for a folder.
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    std::vector<std::wstring> lib_folders(const std::wstring& folder) override
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        // The pattern also matches plain files, which the loop drops. The names come back without
        // the folder in front, in the order the file system gives them.
        HANDLE search = FindFirstFileW((folder + L"\\*-lib").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                names.push_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }
};

// The first line of the copy's launch line, as the launcher reads it.
std::wstring launch_line_text(HMODULE module)
{
    const char* bytes = nullptr;
    size_t size = 0;
    if (!find_launch_line(module, &bytes, &size))
        return L"";
    return widen_launch_line(bytes, size).str();
}

// The kind of a copy, from its PE headers; GUI when they cannot be read.
launcher_kind kind_of(const std::wstring& copy)
{
    // The whole file is read in pieces of 64 KiB, since pe_subsystem works on an image in memory.
    // A file of 150000 bytes comes as 65536, 65536 and 18928, and a read of 0 bytes ends the loop.
    // If the file cannot be opened, the image stays empty.
    std::string image;
    HANDLE file = CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
            image.append(buffer, got);
        CloseHandle(file);
    }
    return pe_subsystem(image) == IMAGE_SUBSYSTEM_WINDOWS_CUI ? launcher_kind::console : launcher_kind::gui;
}

// ASCII: every other UTF-16 unit of the UTF-8 text as a \u escape.
std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (wchar_t c : utf8_to_wide(text)) {
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7f) {
            // A unit is at most 0xffff, so the escape takes six characters and the closing NUL,
            // which fits in eight.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", unsigned(c));
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

}  // namespace

// The result points into the text passed in, at the next argument or at the closing NUL. For a\"b
// c d it points at c: the escaped quote opens no quoted part, so the blank after b ends the
// argument.
const wchar_t* skip_argument(const wchar_t* p)
{
    while (*p == L' ' || *p == L'\t')
        ++p;
    bool quoted_part = false;
    // Blanks end the argument only outside quotes. A quote that is never closed takes in the rest
    // of the text, and the NUL still stops the loop.
    while (*p && (quoted_part || (*p != L' ' && *p != L'\t'))) {
        if (*p == L'\\') {
            size_t n = 0;
            while (p[n] == L'\\')
                ++n;
            // An odd run escapes the quote after it; an even one leaves it a quote.
            p += (p[n] == L'"' && n % 2 == 1) ? n + 1 : n;
            // p may now stand on the NUL or on a quote that counts, so the loop's tests must run
            // again before anything is stepped over. In "C:\my dir\\" x the two backslashes are
            // passed together, then the quote closes the part and x is the next argument.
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

// On false, out is untouched and only error is set. True means the copy could be read, not that it
// would start a VM; that is out.would_start.
bool explain_copy(const std::wstring& copy, const wchar_t* user_text, explanation& out, std::string& error)
{
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(copy.c_str(), DWORD(full.size()), &full[0], nullptr);
    // On success the length leaves out the NUL; when the buffer is too small it is the size
    // needed, NUL included. A path of 300 characters first gives 301, which is not below 260, so
    // the buffer grows to 301 and the second call gives 300.
    if (length >= full.size()) {
        full.assign(length, L'\0');
        length = GetFullPathNameW(copy.c_str(), DWORD(full.size()), &full[0], nullptr);
    }
    // Zero is a failure, and a length still not below the buffer's size means that the second call
    // did not fit either. In both cases full is left empty and the run goes on without a path.
    bool path_known = length > 0 && length < full.size();
    full.resize(path_known ? length : 0);
    // Mapped as a data file, the copy runs no code and loads no DLLs of its own; the handle serves
    // to read its resources.
    HMODULE module = LoadLibraryExW(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        // Taken before any other call can replace the thread's last error.
        DWORD code = GetLastError();
        wchar_t text[512] = {};
        // IGNORE_INSERTS is needed because no arguments are passed: placeholders such as %1 in a
        // system message stay as they are.
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                       512, nullptr);
        error = wide_to_utf8(copy) + ": " + (text[0] ? wide_to_utf8(text) : "error " + std::to_string(code));
        // System messages end in a line break, which would split the error over two lines.
        while (!error.empty() && (error.back() == '\n' || error.back() == '\r'))
            error.pop_back();
        return false;
    }
    std::optional<config_table> config = module_config(module);
    // Points into config, which must stay in place until launch_vm is done with system and noting.
    const config_table* table = config ? &*config : nullptr;
    launcher_kind kind = kind_of(copy);
    out.kind = kind == launcher_kind::console ? "console" : "GUI";
    explain_system system(out, module, table, kind);
    // system is passed twice, as the system to ask and as the sink for facts. launch_vm is given
    // noting rather than system, so that its steps are told as facts too.
    noting_system noting(system, system, module, table);
    wide_text line = merged_line(module, user_text);
    // Called before launch_vm, so that the facts about the copy itself come first in the list.
    tell_copy(system, module, wide_to_utf8(path_known ? full : copy + L" (full path unknown)"), kind, table,
              user_text, line);
    if (table) {
        out.has_config = true;
        // Pairs keep the table's order and repeated keys stay separate entries. The ANSI texts go
        // through UTF-16 to become UTF-8.
        for (int i = 0; i < table->count; ++i)
            out.config.emplace_back(wide_to_utf8(ansi_to_wide(table->keys[size_t(i)])),
                                    wide_to_utf8(ansi_to_wide(table->values[size_t(i)])));
        for (const std::string& key : unknown_config_keys(*table))
            out.unknown_keys.push_back(wide_to_utf8(ansi_to_wide(key)));
    }
    int exit_code = launch_vm(line.items(), path_known ? full.c_str() : nullptr, table, noting);
    // The check starts from the copy's own path, so it is left out when that is unknown. It gets
    // the launch line stored in the copy, without user_text.
    if (path_known) {
        win32_install_view view;
        check_install(full, launch_line_text(module), view, out);
    }
    system.fact("exit code", out.would_start ? std::string("the VM's own") : std::to_string(exit_code));
    // Only now, since system, tell_copy and launch_line_text all use the module's handle.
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

bool explanation::has_warning() const
{
    for (const auto& f : facts)
        if (f.topic == "warning")
            return true;
    return false;
}

// A message box outranks warnings: a run that would not start gives 2 even when has_warning() is
// true.
int explanation::tool_exit_code() const
{
    if (!would_start)
        return 2;
    return has_warning() ? 3 : 0;
}

std::string explanation::route() const
{
    if (!would_start)
        return "message_box";
    // Both texts were made by wide_to_utf8, so equal paths compare equal. A native VM that was
    // chosen while another program was started still counts as "java".
    return !native_vm.empty() && program == native_vm ? "native" : "java";
}

namespace {

// For fields where an empty text means that there is nothing to tell.
std::string json_or_null(const std::string& text) { return text.empty() ? "null" : json_string(text); }

std::string json_list(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + json_string(items[i]);
    return out + "]";
}

}  // namespace

// Fields that don't apply are written as null, so a reader finds the same names each time; "start"
// is the exception and is left out when nothing would start. Texts of the explanation pass through
// json_string, which keeps the output ASCII and its quotes escaped.
std::string explanation_json(const explanation& e)
{
    std::string out = "{\n  \"route\": " + json_string(e.route()) + ",\n";
    out += "  \"program\": " + json_or_null(e.program) + ",\n";
    out += "  \"command_line\": " + json_or_null(e.command_line) + ",\n";
    out += "  \"kind\": " + json_string(e.kind) + ",\n";
    out += "  \"java_runtime\": ";
    if (e.java_found)
        out += "{\"program\": " + json_string(wide_to_utf8(e.java.javaw)) + ", \"source\": " + json_string(e.java.source) +
               ", \"bits\": " + std::to_string(e.java.bits) + ", \"version\": " + json_or_null(e.java.version) +
               "},\n";
    else
        out += "null,\n";
    // Collected from the facts by topic; the same warnings stay in "facts" below as well.
    std::vector<std::string> warnings;
    for (const auto& f : e.facts)
        if (f.topic == "warning")
            warnings.push_back(f.text);
    out += "  \"warnings\": " + json_list(warnings) + ",\n";
    out += "  \"candidates\": [";
    for (size_t i = 0; i < e.candidates.size(); ++i) {
        const java_candidate& c = e.candidates[i];
        // Each candidate opens its own line, and the closing bracket follows suit: none gives []
        // on one line, otherwise the bracket stands on a line of its own.
        out += std::string(i ? ",\n    " : "\n    ") + "{\"source\": " + json_string(c.source) + ", \"program\": " +
               json_string(wide_to_utf8(c.program)) + ", \"version\": " + json_or_null(c.version) +
               ", \"bits\": " + std::to_string(c.bits) + ", \"verdict\": " + json_string(c.verdict) + "}";
    }
    out += e.candidates.empty() ? "],\n" : "\n  ],\n";
    out += "  \"jar\": " + json_or_null(e.jar) + ",\n";
    out += "  \"native_vm\": " + json_or_null(e.native_vm) + ",\n";
    out += "  \"vm_options\": ";
    if (e.vm_options_told) {
        const vm_options_outcome& v = e.vm_options;
        out += "{\"file\": " + json_string(wide_to_utf8(v.file)) + ", \"read\": " + (v.read ? "true" : "false") +
               ", \"options\": [";
        for (size_t i = 0; i < v.options.size(); ++i)
            out += std::string(i ? ", " : "") + "{\"given\": " + json_string(wide_to_utf8(v.options[i].given)) +
                   ", \"expanded\": " + json_string(wide_to_utf8(v.options[i].expanded)) + "}";
        out += "], \"warnings\": " + json_list(v.warnings) + "},\n";
    } else {
        out += "null,\n";
    }
    // splash_shown decides between title and reason: one of the two is always null.
    out += "  \"splash\": {\"entry\": " + json_or_null(e.splash_entry) + ", \"bitmap\": " +
           json_or_null(e.splash_bitmap) + ", \"shown\": " + (e.splash_shown ? "true" : "false") +
           ", \"title\": " + (e.splash_shown ? json_string(e.splash_title) : "null") +
           ", \"reason\": " + (e.splash_shown ? "null" : json_string(e.splash_reason)) + "},\n";
    out += "  \"config\": ";
    if (e.has_config) {
        out += "{\"entries\": [";
        for (size_t i = 0; i < e.config.size(); ++i)
            out += std::string(i ? ", " : "") + "{\"key\": " + json_string(e.config[i].first) +
                   ", \"value\": " + json_string(e.config[i].second) + "}";
        out += "], \"unknown_keys\": " + json_list(e.unknown_keys) + "},\n";
    } else {
        out += "null,\n";
    }
    out += "  \"message_box\": ";
    if (e.would_start)
        out += "null,\n";
    else
        out += "{\"title\": " + json_string(e.message_title) + ", \"text\": " + json_string(e.message_text) + "},\n";
    // The launcher's exit code: -1 after its message box, the VM's own
    // (unknown here) after a start. "start" is the earlier shape of the
    // outcome, kept for the scripts that read it.
    if (e.would_start)
        out += "  \"start\": {\"program\": " + json_string(e.program) + ", \"command_line\": " +
               json_string(e.command_line) + "},\n  \"exit_code\": null,\n";
    else
        out += "  \"exit_code\": -1,\n";
    out += "  \"facts\": [\n";
    // JSON allows no comma after the last element, hence the test for a following fact.
    for (size_t i = 0; i < e.facts.size(); ++i)
        out += "    {\"topic\": " + json_string(e.facts[i].topic) + ", \"fact\": " + json_string(e.facts[i].text) +
               "}" + (i + 1 < e.facts.size() ? ",\n" : "\n");
    return out + "  ]\n}\n";
}
