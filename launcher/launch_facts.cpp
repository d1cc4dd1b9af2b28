#include "launch_facts.h"

#include <cwchar>

#include "config_check.h"
#include "java_need.h"
#include "lazy_calls.h"
#include "shown_text.h"
#include "splash_bitmap.h"
#include "splash.h"
#include "splash_choice.h"
#include "version_info.h"
#include "resources.h"
#include "text_codes.h"

namespace {

std::string registry_top(registry_root root)
{
    switch (root) {
    case registry_root::classes_root:
        return "HKEY_CLASSES_ROOT\\";
    case registry_root::local_machine_64:
        return "HKEY_LOCAL_MACHINE (64-bit view)\\";
    case registry_root::current_user:
        return "HKEY_CURRENT_USER\\";
    case registry_root::local_machine:
        break;
    }
    return "HKEY_LOCAL_MACHINE\\";
}

}  // namespace

bool noting_system::is_file(const std::wstring& path)
{
    bool found = inner_.is_file(path);
    sink_.fact("file", wide_to_utf8(path) + (found ? ": found" : ": missing"));
    return found;
}

bool noting_system::read_registry(registry_root root, const std::wstring& key, const wchar_t* value,
                                  std::wstring* text)
{
    bool ok = inner_.read_registry(root, key, value, text);
    std::string name = registry_top(root) + wide_to_utf8(key) + "\\" + (value ? wide_to_utf8(value) : "(default)");
    sink_.fact("registry", name + (ok ? " = " + shown(*text) : ": not found"));
    return ok;
}

bool noting_system::registry_subkeys(registry_root root, const std::wstring& key, std::vector<std::wstring>* names)
{
    bool ok = inner_.registry_subkeys(root, key, names);
    std::string listed;
    for (const auto& name : *names)
        listed += (listed.empty() ? "" : ", ") + shown(name);
    sink_.fact("registry", registry_top(root) + wide_to_utf8(key) +
                               (!ok ? ": not found" : names->empty() ? ": no subkeys" : " has subkeys " + listed));
    return ok;
}

std::wstring noting_system::final_path(const std::wstring& path)
{
    std::wstring target = inner_.final_path(path);
    if (target != path)
        sink_.fact("link", wide_to_utf8(path) + " leads to " + wide_to_utf8(target));
    return target;
}

bool noting_system::tell_need(const std::wstring& text, const std::wstring& title, const std::wstring& download_url)
{
    sink_.fact("message box title", wide_to_utf8(title));
    sink_.fact("message box text", wide_to_utf8(need_box_text(text, download_url)));
    return inner_.tell_need(text, title, download_url);
}

void noting_system::java_candidate_seen(const java_candidate& c)
{
    sink_.fact("java candidate", c.source + ": " + wide_to_utf8(c.program) + ", version " +
                                     (c.version.empty() ? "unknown" : c.version) + ", " +
                                     (c.bits ? std::to_string(c.bits) + "-bit" : "no 32-bit or 64-bit program") +
                                     ", " + c.verdict);
    inner_.java_candidate_seen(c);
}

int noting_system::program_bits(const std::wstring& path)
{
    int bits = inner_.program_bits(path);
    sink_.fact("program kind", wide_to_utf8(path) + ": " + (bits ? std::to_string(bits) + "-bit program" : "no 32-bit or 64-bit program"));
    return bits;
}

bool noting_system::environment(const wchar_t* name, std::wstring* value)
{
    bool set = inner_.environment(name, value);
    sink_.fact("environment", wide_to_utf8(name) + (set ? " = " + shown(*value) : ": not set"));
    return set;
}

void noting_system::show_splash()
{
    int width = desktop().GetSystemMetrics(SM_CXSCREEN), height = desktop().GetSystemMetrics(SM_CYSCREEN);
    sink_.fact("splash", "screen " + std::to_string(width) + "x" + std::to_string(height));
    if (!config_) {
        sink_.fact("splash", "none: the copy has no CONFIG");
    } else {
        splash_plan plan = plan_splash(module_, *config_, width, height);
        if (!plan.entry) {
            sink_.fact("splash", "none: no SplashScreen entry");
        } else {
            const splash_entry& e = *plan.entry;
            const char* set_title = config_value(config_, "SplashScreenTitle", nullptr);
            std::string title = set_title ? shown(ansi_to_wide(set_title))
                                          : "\"My Splash Screen\" (SplashScreenTitle is not set)";
            sink_.fact("splash", "entry chosen: " + std::to_string(e.width) + "x" + std::to_string(e.height) +
                                     ";" + e.name);
            if (!plan.data) {
                sink_.fact("splash", "none: the copy holds no bitmap " + shown(e.name));
            } else if (plan.fault != bmp_fault::none) {
                sink_.fact("splash", "none: bitmap " + e.name + " refused: " + bmp_fault_text(plan.fault));
            } else {
                sink_.fact("splash", "shown: bitmap " + e.name + " " + std::to_string(plan.layout.width) + "x" +
                                         std::to_string(plan.layout.height) + ", " +
                                         std::to_string(plan.layout.bit_count) + " bits, title " + title);
            }
        }
    }
    inner_.show_splash();
}

// Both texts are told before inner_ is called, so they are on record while the message is still
// showing.
void noting_system::show_error(const char* text, const char* title)
{
    sink_.fact("message box title", title);
    sink_.fact("message box text", text);
    inner_.show_error(text, title);
}

namespace {

// ", product \"Zorbit\" version \"1.2\"" from the copy's version strings, or
// nothing when it names neither.
bool module_version(HMODULE copy, version_contents& version)
{
    HRSRC found = FindResourceA(copy, MAKEINTRESOURCEA(VS_VERSION_INFO), RT_VERSION);
    HGLOBAL loaded = found ? LoadResource(copy, found) : nullptr;
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    return data && read_version_resource(std::string(data, SizeofResource(copy, found)), version);
}

std::string product_of(HMODULE copy)
{
    version_contents version;
    if (!module_version(copy, version))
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

std::wstring module_product_name(HMODULE copy)
{
    version_contents version;
    if (module_version(copy, version))
        for (const auto& s : version.strings)
            if (s.key == L"ProductName")
                return s.value;
    return L"";
}

void tell_copy(fact_sink& sink, HMODULE module, const std::string& copy, launcher_kind kind,
               const config_table* config, const wchar_t* user_text, const wide_text& line)
{
    sink.fact("copy", copy + product_of(module));
    sink.fact("kind", kind == launcher_kind::console ? "console launcher: starts java.exe or nuv.exe in its console"
                                                     : "GUI launcher: starts javaw.exe or nuvw.exe without a console");
    const char* bytes = nullptr;
    size_t size = 0;
    const char* line_name = find_launch_line(module, &bytes, &size);
    sink.fact("launch line", line_name ? std::string(line_name) + " " + shown(std::string(bytes, size)) : "none");
    if (!config) {
        sink.fact("config", "none");
    } else {
        for (int i = 0; i < config->count; ++i)
            sink.fact("config", wide_to_utf8(ansi_to_wide(config->keys[i] + "=" + config->values[i])));
        for (const auto& w : config_warnings(*config))
            sink.fact("config warning", w);
    }
    sink.fact("user arguments", shown(std::wstring(user_text)));
    sink.fact("merged line", shown(line.str()));
}
