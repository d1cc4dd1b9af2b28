/*
 * Decides which program runs the application and starts it. launch_vm first prepares the Java
 * route when UseJavaVM asks for it: a javaw.exe from the configured folder, the registry or
 * JAVA_HOME, plus a nuv.jar. It then builds the argument string, shows the splash, and tries Java
 * before the native executable. Files, registry, environment, processes and messages are reached
 * through launch_system, which also receives notes on how the steps ended; candidate paths and
 * command lines are built by functions that touch none of these.
 */
#include "launch.h"

#include <cstring>

#include "command_line.h"

namespace {

const char java_key[] = "SOFTWARE\\JavaSoft\\Java Runtime Environment";
const char nuv_file_key[] = "NuvFile10\\DLL";
const char vm_error_title[] = "Nuv Launcher Error";

std::string kind_text(int bits)
{
    return bits ? "a " + std::to_string(bits) + "-bit program" : "no 32-bit or 64-bit program";
}

// One search: each step tells what it looked at and how it ended.
class runtime_search {
public:
    runtime_search(launch_system& system, int wanted_bits, java_runtime* found)
        : system_(system), wanted_bits_(wanted_bits), found_(found)
    {
    }

    // Taken when it exists, is no directory and, with JavaVMBits, of that kind.
    bool take(const std::string& javaw, const std::string& source)
    {
        if (!system_.is_file(javaw))
            return false;
        // The bits are recorded even when no kind was asked for, since find_java_runtime warns
        // about a 32-bit result.
        int bits = system_.program_bits(javaw);
        if (wanted_bits_ && bits != wanted_bits_) {
            note(source + ": passed over " + javaw + ": " + kind_text(bits) + ", JavaVMBits is " +
                 std::to_string(wanted_bits_));
            return false;
        }
        *found_ = {javaw, source, bits};
        note(source + ": found " + javaw);
        return true;
    }

    // CurrentVersion, then JavaHome of that version, of one key.
    bool registry_key(registry_root root, const std::string& key, bool x86_rule)
    {
        std::string source = "HKEY_LOCAL_MACHINE\\" + key +
                             (root == registry_root::local_machine_64 ? " (64-bit view)" : " (32-bit view)");
        std::string version, home;
        if (!system_.read_registry(root, key, "CurrentVersion", &version)) {
            note(source + ": no CurrentVersion");
            return false;
        }
        // With CurrentVersion "1.8", JavaHome is read from the subkey 1.8 of key.
        if (!system_.read_registry(root, key + "\\" + version, "JavaHome", &home)) {
            note(source + ": no JavaHome for version \"" + version + "\"");
            return false;
        }
        std::vector<std::string> candidates =
            x86_rule ? javaw_candidates(home) : std::vector<std::string>{home + "\\bin\\javaw.exe"};
        for (const std::string& candidate : candidates) {
            if (take(candidate, source))
                return true;
        }
        note(source + ": no javaw.exe taken in the Java home \"" + home + "\"");
        return false;
    }

    void note(const std::string& fact) { system_.note("java search", fact); }

private:
    launch_system& system_;
    int wanted_bits_;
    java_runtime* found_;
};

bool search_java_runtime(const config_table* config, const launcher_path_parts& launcher,
                         launch_system& system, java_runtime* found)
{
    std::string bits = config_value(config, "JavaVMBits", "");
    // 0 means that either kind will do. The comparison is exact, so "64" with a space before it
    // also ends as 0.
    int wanted_bits = bits == "64" ? 64 : bits == "32" ? 32 : 0;
    if (!bits.empty() && !wanted_bits)
        system.note("java search", "JavaVMBits \"" + bits + "\" is neither 32 nor 64: no kind is asked for");
    runtime_search search(system, wanted_bits, found);

    std::string dir = config_value(config, "JavaRuntimeDir", "");
    if (!dir.empty()) {
        // A configured folder comes first, yet failing there does not end the search: the registry
        // and JAVA_HOME are still tried.
        std::string javaw = runtime_dir_javaw(dir, launcher.directory);
        if (search.take(javaw, "JavaRuntimeDir"))
            return true;
        search.note("JavaRuntimeDir: no javaw.exe taken in \"" + dir + "\"");
    }
    // Only this lookup applies the x86 rule, which tries the Program Files (x86) twin of the
    // stored home first. The first runtime taken ends the search, so the order of these steps is
    // the order of preference.
    if (search.registry_key(registry_root::local_machine, java_key, true))
        return true;
    for (const char* key : {"SOFTWARE\\JavaSoft\\JRE", "SOFTWARE\\JavaSoft\\JDK", java_key}) {
        if (search.registry_key(registry_root::local_machine_64, key, false))
            return true;
    }
    for (const char* key : {"SOFTWARE\\JavaSoft\\JRE", "SOFTWARE\\JavaSoft\\JDK"}) {
        if (search.registry_key(registry_root::local_machine, key, false))
            return true;
    }
    std::string java_home;
    // Set but empty counts as not set; otherwise the path below would become \bin\javaw.exe on the
    // current drive.
    if (!system.environment("JAVA_HOME", &java_home) || java_home.empty()) {
        search.note("JAVA_HOME: not set");
        return false;
    }
    if (search.take(java_home_of_environment(java_home) + "\\bin\\javaw.exe", "JAVA_HOME"))
        return true;
    search.note("JAVA_HOME: no javaw.exe taken in \"" + java_home + "\"");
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
    // beside names a file, and only its folder matters: D:\app\run.exe and the extensionless
    // D:\app\run both give D:\app\nuv.jar.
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
    // A bare file name leaves the parts as they were constructed, the base name included.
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
            // 13 is the length of "Program Files", so the insertion falls before the separator:
            // C:\Program Files\Java\jre becomes C:\Program Files (x86)\Java\jre.
            x86.insert(at + 13, " (x86)");
            candidates.push_back(x86 + javaw);
        }
    }
    candidates.push_back(java_home + javaw);
    return candidates;
}

std::string runtime_dir_javaw(const std::string& value, const std::string& launcher_directory)
{
    // With the launcher in D:\app, jre becomes D:\app\jre\bin\javaw.exe, while C:\jre and
    // \\host\jre keep their own root.
    bool drive = value.size() >= 2 && value[1] == ':' &&
                 ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'));
    bool absolute = drive || value.rfind("\\\\", 0) == 0;
    return (absolute ? value : launcher_directory + "\\" + value) + "\\bin\\javaw.exe";
}

std::string java_home_of_environment(const std::string& value)
{
    std::string home = value;
    // The quotes go first so that a backslash just inside them is seen by the next step: "C:\jdk\"
    // ends as C:\jdk. The size check keeps a lone quote from counting as both ends.
    if (home.size() >= 2 && home.front() == '"' && home.back() == '"')
        home = home.substr(1, home.size() - 2);
    if (!home.empty() && home.back() == '\\')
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
    system.note("java runtime", found->javaw + " from " + found->source + ", " + kind_text(found->bits));
    // This only warns: the runtime is still reported and used.
    if (found->bits == 32)
        system.note("warning", "the Java runtime " + found->javaw +
                                   " is a 32-bit program: java_nuv64.dll loads only in a 64-bit Java runtime; "
                                   "JavaVMBits=64 passes such runtimes over");
    system.found_java_runtime(*found);
    return true;
}

std::string installed_vm_base(const std::string& value)
{
    std::string path = value;
    // A quoted value loses its first and last character; a lone quote leaves an empty path.
    if (!path.empty() && path[0] == '"')
        path = path.size() >= 2 ? path.substr(1, path.size() - 2) : std::string();
    // Cuts a four-character extension: C:\Nuv\nuvw.exe gives C:\Nuv\nuvw. Four characters or fewer
    // give an empty base, which read_installed_vm refuses.
    return path.size() > 4 ? path.substr(0, path.size() - 4) : std::string();
}

std::vector<std::string> installed_vm_candidates(const std::string& base)
{
    // Dropping a final w first lets nuv and nuvw give the same pair, nuvw.exe before nuv.exe.
    std::string path = base;
    if (!path.empty() && path.back() == 'w')
        path.pop_back();
    return {path + "w.exe", path + ".exe"};
}

std::string program_text(const std::string& path)
{
    // Unquoted, a path with a blank would be split there when the command line is taken apart.
    if (path.find_first_of(" \t") == std::string::npos)
        return path;
    return "\"" + path + "\"";
}

std::string java_command_line(const std::string& javaw, const std::string& jar,
                              const launcher_path_parts& launcher, const std::string& params,
                              const std::string& arguments)
{
    // One pair of quotes spans the whole class path. For D:\app\tool.exe it holds the jar,
    // D:\app\lib\* and D:\app\tool-lib\*. params must come before Nuv, the main class, because
    // java hands whatever follows the class name to the program.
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
    java_runtime runtime;
    launcher_path_parts parts;
    std::string params;
    if (launcher_path) {
        // Null as the default keeps an unset key apart from an empty or different value, which
        // gets another note below.
        const char* use_java_value = config_value(config, "UseJavaVM", nullptr);
        bool use_java = use_java_value && is_exactly(use_java_value, "true");
        params = config_value(config, "JavaVMParameters", "");
        parts = split_launcher_path(launcher_path);
        if (!use_java_value) {
            system.note("java route", "not tried: UseJavaVM is not set (the default is false)");
        } else if (!use_java) {
            system.note("java route", std::string("not tried: UseJavaVM is \"") + use_java_value +
                                          "\", not exactly \"true\"");
        } else if (find_java_runtime(config, parts, system, &runtime)) {
            javaw = runtime.javaw;
            std::string installed;
            // The registry is asked only when no jar lies beside the launcher; the jar is then
            // looked for in the installed VM's folder.
            java_ready = find_jar(system, launcher_path, &jar) ||
                         (read_installed_vm(system, &installed) && find_jar(system, installed, &jar));
            system.note("java route", java_ready ? "ready: " + javaw + " with " + jar
                                                 : "not taken: no nuv.jar beside the launcher or the installed VM");
            if (java_ready)
                system.found_jar(jar);
        }
        // Looked up even when Java is ready, because a Java runtime that cannot be started falls
        // back to the native route. nuvw.exe wins over nuv.exe.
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

    // A null launcher_path turns off the search for .nuv files, so the arguments are merely
    // respaced.
    narrow_text arguments = rebuild_arguments(
        line, launcher_path, [&system](const std::string& path) { return system.is_file(path); });
    system.note("argument string", arguments.str());
    // Shown before either route starts a program or reports an error.
    system.show_splash();

    int exit_code = -1;
    if (java_ready) {
        // A program that started settles the matter: its exit code is returned even when it
        // reports failure, and the native route is not tried as well.
        if (system.run(javaw, java_command_line(javaw, jar, parts, params, arguments.str()), &exit_code))
            return exit_code;
        system.note("java route", "not taken: " + javaw + " cannot be started");
    }

    // Any other value, "False" included, leaves the native route open.
    if (is_exactly(config_value(config, "UseNativeVM", "true"), "false")) {
        system.note("native route", "not tried: UseNativeVM is \"false\"");
        system.show_error("Cannot find installed Java runtime.", "Program Launcher Error");
        return -1;
    }

    // An executable beside the launcher wins; the registry is read only without one.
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
    system.found_native_vm(native_vm);
    if (!system.run(native_vm, native_command_line(native_vm, arguments.str()), &exit_code)) {
        system.note("native route", native_vm + " cannot be started");
        system.show_error("Cannot run Nuv VM Executable", vm_error_title);
        return -1;
    }
    return exit_code;
}
