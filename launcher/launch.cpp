#include "launch.h"

#include <cstring>

#include "command_line.h"

namespace {

const char java_key[] = "SOFTWARE\\JavaSoft\\Java Runtime Environment";
const char nuv_file_key[] = "NuvFile10\\DLL";
const char vm_error_title[] = "Nuv Launcher Error";

bool find_java_runtime(launch_system& system, std::string* javaw)
{
    std::string version, home;
    if (!system.read_registry(registry_root::local_machine, java_key, "CurrentVersion", &version)) {
        system.note("java route", "no CurrentVersion of a Java runtime in the registry");
        return false;
    }
    if (!system.read_registry(registry_root::local_machine, std::string(java_key) + "\\" + version,
                              "JavaHome", &home)) {
        system.note("java route", "no JavaHome for Java runtime version \"" + version + "\"");
        return false;
    }
    for (const std::string& candidate : javaw_candidates(home)) {
        if (system.is_file(candidate)) {
            *javaw = candidate;
            return true;
        }
    }
    system.note("java route", "no javaw.exe in the Java home \"" + home + "\"");
    return false;
}

bool read_installed_vm(launch_system& system, std::string* base)
{
    std::string value;
    if (!system.read_registry(registry_root::classes_root, nuv_file_key, nullptr, &value))
        return false;
    *base = installed_vm_base(value);
    // A value too short to hold a path leaves nothing: an empty path would
    // name files of whatever the current directory is.
    if (base->empty())
        system.note("native route", "NuvFile10\\DLL value \"" + value + "\" is too short to name a file");
    return !base->empty();
}

bool find_jar(launch_system& system, const std::string& beside, std::string* jar)
{
    std::string candidate = folder_prefix(beside) + "nuv.jar";
    if (!system.is_file(candidate))
        return false;
    *jar = candidate;
    return true;
}

bool is_exactly(const char* text, const char* expected) { return std::strcmp(text, expected) == 0; }

}  // namespace

launcher_path_parts split_launcher_path(const std::string& path)
{
    launcher_path_parts parts;
    size_t cut = path.rfind('\\');
    if (cut == std::string::npos)
        cut = path.rfind('/');
    if (cut == std::string::npos)
        return parts;
    parts.directory = path.substr(0, cut);
    parts.separator = path.substr(cut, 1);
    std::string file_name = path.substr(cut + 1);
    parts.base_name = file_name.substr(0, file_name.rfind('.'));
    return parts;
}

std::vector<std::string> javaw_candidates(const std::string& java_home)
{
    const std::string javaw = "\\bin\\javaw.exe";
    std::vector<std::string> candidates;
    if (java_home.find("Program Files (x86)") == std::string::npos) {
        size_t at = java_home.find("Program Files\\");
        if (at == std::string::npos)
            at = java_home.find("Program Files/");
        if (at != std::string::npos) {
            std::string x86 = java_home;
            x86.insert(at + 13, " (x86)");
            candidates.push_back(x86 + javaw);
        }
    }
    candidates.push_back(java_home + javaw);
    return candidates;
}

std::string installed_vm_base(const std::string& value)
{
    std::string path = value;
    if (!path.empty() && path[0] == '"')
        path = path.size() >= 2 ? path.substr(1, path.size() - 2) : std::string();
    return path.size() > 4 ? path.substr(0, path.size() - 4) : std::string();
}

std::vector<std::string> installed_vm_candidates(const std::string& base)
{
    std::string path = base;
    if (!path.empty() && path.back() == 'w')
        path.pop_back();
    return {path + "w.exe", path + ".exe"};
}

std::string program_text(const std::string& path)
{
    if (path.find_first_of(" \t") == std::string::npos)
        return path;
    return "\"" + path + "\"";
}

std::string java_command_line(const std::string& javaw, const std::string& jar,
                              const launcher_path_parts& launcher, const std::string& params,
                              const std::string& arguments)
{
    return program_text(javaw) + " -cp \"" + jar + ";" + launcher.directory + "\\lib\\*;" +
           launcher.directory + "\\" + launcher.base_name + "-lib\\*\" " + params + " Nuv " +
           arguments;
}

std::string native_command_line(const std::string& executable, const std::string& arguments)
{
    std::string line = program_text(executable);
    if (!arguments.empty())
        line += " " + arguments;
    return line;
}

int launch_vm(const char* line, const char* launcher_path, const config_table* config,
              launch_system& system)
{
    bool java_ready = false;
    std::string javaw, jar, native_vm;
    launcher_path_parts parts;
    std::string params;
    if (launcher_path) {
        const char* use_java_value = config_value(config, "UseJavaVM", "false");
        bool use_java = is_exactly(use_java_value, "true");
        params = config_value(config, "JavaVMParameters", "");
        parts = split_launcher_path(launcher_path);
        if (!use_java) {
            system.note("java route", std::string("not tried: UseJavaVM is \"") + use_java_value +
                                          "\", not exactly \"true\"");
        } else if (find_java_runtime(system, &javaw)) {
            std::string installed;
            java_ready = find_jar(system, launcher_path, &jar) ||
                         (read_installed_vm(system, &installed) && find_jar(system, installed, &jar));
            system.note("java route", java_ready ? "ready: " + javaw + " with " + jar
                                                 : "not taken: no nuv.jar beside the launcher or the installed VM");
        }
        for (const char* name : {"nuvw.exe", "nuv.exe"}) {
            std::string candidate = parts.directory + parts.separator + name;
            if (system.is_file(candidate)) {
                native_vm = candidate;
                break;
            }
        }
    } else {
        system.note("java route", "not tried: the launcher's own path is unknown");
    }

    narrow_text arguments = rebuild_arguments(
        line, launcher_path, [&system](const std::string& path) { return system.is_file(path); });
    system.note("argument string", arguments.str());
    system.show_splash();

    int exit_code = -1;
    if (java_ready) {
        if (system.run(javaw, java_command_line(javaw, jar, parts, params, arguments.str()), &exit_code))
            return exit_code;
        system.note("java route", "not taken: " + javaw + " cannot be started");
    }

    if (is_exactly(config_value(config, "UseNativeVM", "true"), "false")) {
        system.note("native route", "not tried: UseNativeVM is \"false\"");
        system.show_error("Cannot find installed Java runtime.", "Program Launcher Error");
        return -1;
    }

    if (native_vm.empty()) {
        std::string base;
        if (read_installed_vm(system, &base)) {
            for (const std::string& candidate : installed_vm_candidates(base)) {
                if (system.is_file(candidate)) {
                    native_vm = candidate;
                    break;
                }
            }
        }
        if (native_vm.empty()) {
            system.note("native route", "no nuvw.exe or nuv.exe beside the launcher or named by NuvFile10\\DLL");
            system.show_error("Cannot find Nuv VM Executable", vm_error_title);
            return -1;
        }
    }

    system.note("native route", "chosen: " + native_vm);
    if (!system.run(native_vm, native_command_line(native_vm, arguments.str()), &exit_code)) {
        system.note("native route", native_vm + " cannot be started");
        system.show_error("Cannot run Nuv VM Executable", vm_error_title);
        return -1;
    }
    return exit_code;
}
