#include "launch.h"

#include <cstring>

#include "command_line.h"
#include "java_need.h"
#include "runtime_sources.h"
#include "text_codes.h"
#include "vm_options.h"

namespace {

const wchar_t java_key[] = L"SOFTWARE\\JavaSoft\\Java Runtime Environment";
const wchar_t nuv_file_key[] = L"NuvFile10\\DLL";
const char vm_error_title[] = "Nuv Launcher Error";


// Facts are UTF-8.
std::string u8(const std::wstring& text) { return wide_to_utf8(text); }

int wanted_bits_of(const config_table* config)
{
    std::string bits = config_value(config, "JavaVMBits", "");
    return bits == "64" ? 64 : bits == "32" ? 32 : 0;
}

// What today's installers leave, after the keys and JAVA_HOME.
bool search_new_sources(runtime_search& search)
{
    const wchar_t* const javasoft[] = {L"SOFTWARE\\JavaSoft\\JRE", L"SOFTWARE\\JavaSoft\\JDK"};
    for (registry_root root : {registry_root::local_machine_64, registry_root::local_machine})
        for (const wchar_t* key : javasoft)
            if (search.version_subkeys(root, key))
                return true;
    for (registry_root root : {registry_root::local_machine_64, registry_root::local_machine, registry_root::current_user})
        if (search.vendor_keys(root))
            return true;
    for (const wchar_t* key : javasoft)
        if (search.registry_key(registry_root::current_user, key, false))
            return true;
    for (const wchar_t* key : javasoft)
        if (search.version_subkeys(registry_root::current_user, key))
            return true;
    return search.path_folders();
}

bool search_java_runtime(const config_table* config, const launcher_path_parts& launcher,
                         launch_system& system, java_runtime* found)
{
    std::string bits = config_value(config, "JavaVMBits", "");
    int wanted_bits = wanted_bits_of(config);
    if (!bits.empty() && !wanted_bits)
        system.note("java search", "JavaVMBits \"" + u8(ansi_to_wide(bits)) +
                                       "\" is neither 32 nor 64: no kind is asked for");
    for (const char* key : {"JavaMinVersion", "JavaMaxVersion"}) {
        const char* text = config_value(config, key, nullptr);
        java_version v;
        if (text && !parse_config_version(text, &v))
            system.note("java search", std::string(key) + " \"" + u8(ansi_to_wide(text)) + "\" is no version: not asked for");
    }
    java_range range = java_need_of(config, wanted_bits).range;
    runtime_search search(system, wanted_bits, range, found);

    std::wstring dir = ansi_to_wide(config_value(config, "JavaRuntimeDir", ""));
    if (!dir.empty()) {
        std::wstring javaw = runtime_dir_javaw(dir, launcher.directory, search.program());
        if (search.take(javaw, "JavaRuntimeDir"))
            return true;
        search.note("JavaRuntimeDir: no " + search.program_u8() + " taken in \"" + u8(dir) + "\"");
    }
    if (search.registry_key(registry_root::local_machine, java_key, true))
        return true;
    for (const wchar_t* key : {L"SOFTWARE\\JavaSoft\\JRE", L"SOFTWARE\\JavaSoft\\JDK", java_key}) {
        if (search.registry_key(registry_root::local_machine_64, key, false))
            return true;
    }
    for (const wchar_t* key : {L"SOFTWARE\\JavaSoft\\JRE", L"SOFTWARE\\JavaSoft\\JDK"}) {
        if (search.registry_key(registry_root::local_machine, key, false))
            return true;
    }
    std::wstring java_home;
    if (!system.environment(L"JAVA_HOME", &java_home) || java_home.empty()) {
        search.note("JAVA_HOME: not set");
    } else {
        if (search.take(java_home_of_environment(java_home) + L"\\bin\\" + search.program(), "JAVA_HOME"))
            return true;
        search.note("JAVA_HOME: no " + search.program_u8() + " taken in \"" + u8(java_home) + "\"");
    }
    return search_new_sources(search);
}

bool read_installed_vm(launch_system& system, std::wstring* base)
{
    std::wstring value;
    if (!system.read_registry(registry_root::classes_root, nuv_file_key, nullptr, &value))
        return false;
    *base = installed_vm_base(value);
    // A value too short to hold a path leaves nothing: an empty path would
    // name files of whatever the current directory is.
    if (base->empty())
        system.note("native route", "NuvFile10\\DLL value \"" + u8(value) + "\" is too short to name a file");
    return !base->empty();
}

bool find_jar(launch_system& system, const std::wstring& beside, std::wstring* jar)
{
    std::wstring candidate = folder_prefix(beside) + L"nuv.jar";
    if (!system.is_file(candidate))
        return false;
    *jar = candidate;
    return true;
}

// The box of a copy that says what it needs, in place of the older messages
// when no runtime qualified; Yes opens the download page.
void tell_java_need(const config_table* config, const launcher_path_parts& parts, launch_system& system)
{
    java_need need = java_need_of(config, wanted_bits_of(config));
    std::wstring title = need_title(system.product_name(), parts.base_name);
    std::wstring url = ansi_to_wide(need.download_url);
    system.note("java route", "no runtime qualified: the copy says what it needs");
    if (system.tell_need(need_text(title, need), title, url)) {
        system.note("java route", "download page opened: " + u8(url));
        system.open_page(url);
    }
}

bool is_exactly(const char* text, const char* expected) { return std::strcmp(text, expected) == 0; }

}  // namespace

const wchar_t* java_program_name(launcher_kind kind)
{
    return kind == launcher_kind::console ? L"java.exe" : L"javaw.exe";
}

launcher_path_parts split_launcher_path(const std::wstring& path)
{
    launcher_path_parts parts;
    size_t cut = path.rfind(L'\\');
    if (cut == std::wstring::npos)
        cut = path.rfind(L'/');
    if (cut == std::wstring::npos)
        return parts;
    parts.directory = path.substr(0, cut);
    parts.separator = path.substr(cut, 1);
    std::wstring file_name = path.substr(cut + 1);
    parts.base_name = file_name.substr(0, file_name.rfind(L'.'));
    return parts;
}

std::vector<std::wstring> javaw_candidates(const std::wstring& java_home, const wchar_t* program)
{
    const std::wstring javaw = std::wstring(L"\\bin\\") + program;
    std::vector<std::wstring> candidates;
    if (java_home.find(L"Program Files (x86)") == std::wstring::npos) {
        size_t at = java_home.find(L"Program Files\\");
        if (at == std::wstring::npos)
            at = java_home.find(L"Program Files/");
        if (at != std::wstring::npos) {
            std::wstring x86 = java_home;
            x86.insert(at + 13, L" (x86)");
            candidates.push_back(x86 + javaw);
        }
    }
    candidates.push_back(java_home + javaw);
    return candidates;
}

std::wstring runtime_dir_javaw(const std::wstring& value, const std::wstring& launcher_directory,
                               const wchar_t* program)
{
    bool drive = value.size() >= 2 && value[1] == L':' &&
                 ((value[0] >= L'A' && value[0] <= L'Z') || (value[0] >= L'a' && value[0] <= L'z'));
    bool absolute = drive || value.rfind(L"\\\\", 0) == 0;
    return (absolute ? value : launcher_directory + L"\\" + value) + L"\\bin\\" + program;
}

std::wstring java_home_of_environment(const std::wstring& value)
{
    std::wstring home = value;
    if (home.size() >= 2 && home.front() == L'"' && home.back() == L'"')
        home = home.substr(1, home.size() - 2);
    if (!home.empty() && home.back() == L'\\')
        home.pop_back();
    return home;
}

bool find_java_runtime(const config_table* config, const launcher_path_parts& launcher,
                       launch_system& system, java_runtime* found)
{
    if (!search_java_runtime(config, launcher, system, found)) {
        system.note("java runtime", "none found");
        return false;
    }
    system.note("java runtime", u8(found->javaw) + " from " + found->source + ", " + program_kind_text(found->bits));
    if (found->bits == 32)
        system.note("warning", "the Java runtime " + u8(found->javaw) +
                                   " is a 32-bit program: java_nuv64.dll loads only in a 64-bit Java runtime; "
                                   "JavaVMBits=64 passes such runtimes over");
    system.found_java_runtime(*found);
    return true;
}

std::wstring installed_vm_base(const std::wstring& value)
{
    std::wstring path = value;
    if (!path.empty() && path[0] == L'"')
        path = path.size() >= 2 ? path.substr(1, path.size() - 2) : std::wstring();
    return path.size() > 4 ? path.substr(0, path.size() - 4) : std::wstring();
}

std::vector<std::wstring> installed_vm_candidates(const std::wstring& base, launcher_kind kind)
{
    std::wstring path = base;
    if (!path.empty() && path.back() == L'w')
        path.pop_back();
    if (kind == launcher_kind::console)
        return {path + L".exe", path + L"w.exe"};
    return {path + L"w.exe", path + L".exe"};
}

std::wstring program_text(const std::wstring& path)
{
    if (path.find_first_of(L" \t") == std::wstring::npos)
        return path;
    return L"\"" + path + L"\"";
}

std::wstring java_command_line(const std::wstring& javaw, const std::wstring& jar,
                               const launcher_path_parts& launcher, const std::wstring& params,
                               const std::wstring& arguments)
{
    return program_text(javaw) + L" -cp \"" + jar + L";" + launcher.directory + L"\\lib\\*;" +
           launcher.directory + L"\\" + launcher.base_name + L"-lib\\*\" " + params + L" Nuv " + arguments;
}

std::wstring native_command_line(const std::wstring& executable, const std::wstring& arguments)
{
    std::wstring line = program_text(executable);
    if (!arguments.empty())
        line += L" " + arguments;
    return line;
}

int launch_vm(const wchar_t* line, const wchar_t* launcher_path, const config_table* config,
              launch_system& system)
{
    bool java_ready = false;
    bool java_unmet = false;  // asked for, none qualified, and the copy says what it needs
    std::wstring javaw, jar, native_vm;
    java_runtime runtime;
    launcher_path_parts parts;
    std::wstring params;
    if (launcher_path) {
        const char* use_java_value = config_value(config, "UseJavaVM", nullptr);
        bool use_java = use_java_value && is_exactly(use_java_value, "true");
        params = ansi_to_wide(config_value(config, "JavaVMParameters", ""));
        parts = split_launcher_path(launcher_path);
        if (!use_java_value) {
            system.note("java route", "not tried: UseJavaVM is not set (the default is false)");
        } else if (!use_java) {
            system.note("java route", "not tried: UseJavaVM is \"" + u8(ansi_to_wide(use_java_value)) +
                                          "\", not exactly \"true\"");
        } else if (find_java_runtime(config, parts, system, &runtime)) {
            javaw = runtime.javaw;
            std::wstring installed;
            java_ready = find_jar(system, launcher_path, &jar) ||
                         (read_installed_vm(system, &installed) && find_jar(system, installed, &jar));
            system.note("java route", java_ready ? "ready: " + u8(javaw) + " with " + u8(jar)
                                                 : "not taken: no nuv.jar beside the launcher or the installed VM");
            if (java_ready)
                system.found_jar(jar);
        } else {
            java_unmet = copy_states_java_needs(config);
        }
        bool console = system.kind() == launcher_kind::console;
        for (const wchar_t* name : {console ? L"nuv.exe" : L"nuvw.exe", console ? L"nuvw.exe" : L"nuv.exe"}) {
            std::wstring candidate = parts.directory + parts.separator + name;
            if (system.is_file(candidate)) {
                native_vm = candidate;
                break;
            }
        }
    } else {
        system.note("java route", "not tried: the launcher's own path is unknown");
    }

    std::wstring arguments = rebuild_arguments(
        line, launcher_path, [&system](const std::wstring& path) { return system.is_file(path); });
    system.note("argument string", u8(arguments));
    system.show_splash();

    int exit_code = -1;
    if (java_ready) {
        std::wstring options = java_vm_options(system, launcher_path, parts, params);
        if (system.run(javaw, java_command_line(javaw, jar, parts, options, arguments), &exit_code))
            return exit_code;
        system.note("java route", "not taken: " + u8(javaw) + " cannot be started");
    }

    if (is_exactly(config_value(config, "UseNativeVM", "true"), "false")) {
        system.note("native route", "not tried: UseNativeVM is \"false\"");
        if (java_unmet)
            tell_java_need(config, parts, system);
        else
            system.show_error("Cannot find installed Java runtime.", "Program Launcher Error");
        return -1;
    }

    if (native_vm.empty()) {
        std::wstring base;
        if (read_installed_vm(system, &base)) {
            for (const std::wstring& candidate : installed_vm_candidates(base, system.kind())) {
                if (system.is_file(candidate)) {
                    native_vm = candidate;
                    break;
                }
            }
        }
        if (native_vm.empty()) {
            system.note("native route", "no nuvw.exe or nuv.exe beside the launcher or named by NuvFile10\\DLL");
            if (java_unmet)
                tell_java_need(config, parts, system);
            else
                system.show_error("Cannot find Nuv VM Executable", vm_error_title);
            return -1;
        }
    }

    system.note("native route", "chosen: " + u8(native_vm));
    if (launcher_path)
        native_vm_options(system, parts);
    system.found_native_vm(native_vm);
    if (!system.run(native_vm, native_command_line(native_vm, arguments), &exit_code)) {
        system.note("native route", u8(native_vm) + " cannot be started");
        system.show_error("Cannot run Nuv VM Executable", vm_error_title);
        return -1;
    }
    return exit_code;
}
