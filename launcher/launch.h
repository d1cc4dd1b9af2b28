// Choosing the VM, building its command line, starting it. The decisions and
// the texts are plain code; the system is reached through launch_system.
#pragma once

#include <string>
#include <vector>

#include "config.h"

// local_machine_64: HKEY_LOCAL_MACHINE in the 64-bit registry view
// (KEY_WOW64_64KEY), where 64-bit runtimes register; the launcher, a 32-bit
// program, otherwise reads the 32-bit view.
enum class registry_root { local_machine, classes_root, local_machine_64 };

// A javaw.exe the search took, and where it was found.
struct java_runtime {
    std::string javaw;
    std::string source;  // "JavaRuntimeDir", a registry key and its view, or "JAVA_HOME"
    int bits = 0;        // as launch_system::program_bits gives it
};

// What the launcher needs of the system.
class launch_system {
public:
    virtual ~launch_system() = default;
    // An existing file that is not a directory.
    virtual bool is_file(const std::string& path) = 0;
    // A value (null: the default value) of a key, at most 260 bytes; false
    // when the key cannot be opened or the value read.
    virtual bool read_registry(registry_root root, const std::string& key, const char* value,
                               std::string* text) = 0;
    // 32 or 64 for a 32-bit or 64-bit Windows program (GetBinaryType), 0 for
    // anything else.
    virtual int program_bits(const std::string& path) = 0;
    // An environment variable of the launcher; false when it is not set.
    virtual bool environment(const char* name, std::string* value) = 0;
    virtual void show_splash() = 0;
    // Starts program with command_line and waits for it; false when it
    // cannot be started.
    virtual bool run(const std::string& program, const std::string& command_line,
                     int* exit_code) = 0;
    virtual void show_error(const char* text, const char* title) = 0;
    // A decision of the run and its reason, for nuv-tailor explain and the
    // launcher's log.
    virtual void note(const char* topic, const std::string& fact) { (void)topic, (void)fact; }
    // The Java runtime the search took, told once before the route is chosen.
    virtual void found_java_runtime(const java_runtime& runtime) { (void)runtime; }
    // The nuv.jar of a Java route that is ready, and the native VM chosen.
    virtual void found_jar(const std::string& jar) { (void)jar; }
    virtual void found_native_vm(const std::string& path) { (void)path; }
};

// The launcher's path split at its last backslash (or, without one, its last
// slash); all empty without a separator.
struct launcher_path_parts {
    std::string directory;  // without the separator
    std::string separator;
    std::string base_name;  // the file name without its last dot and what follows
};
launcher_path_parts split_launcher_path(const std::string& path);

// Where javaw.exe of a Java home is looked for, in order.
std::vector<std::string> javaw_candidates(const std::string& java_home);

// The javaw.exe of a JavaRuntimeDir value: below the launcher's directory
// unless the value starts with a drive letter and a colon or with "\\".
std::string runtime_dir_javaw(const std::string& value, const std::string& launcher_directory);

// A JAVA_HOME value without its surrounding double quotes and one trailing
// backslash.
std::string java_home_of_environment(const std::string& value);

// The Java runtime as the launcher searches for it: JavaRuntimeDir, the
// "Java Runtime Environment" key of the 32-bit view, the JRE, JDK and "Java
// Runtime Environment" keys of the 64-bit view, JRE and JDK of the 32-bit
// view, JAVA_HOME; with JavaVMBits, programs of the other kind are passed
// over. False when none is found.
bool find_java_runtime(const config_table* config, const launcher_path_parts& launcher,
                       launch_system& system, java_runtime* found);

// The default value of NuvFile10\DLL without its quotes and extension.
std::string installed_vm_base(const std::string& value);

// The native VM executables derived from installed_vm_base, in order.
std::vector<std::string> installed_vm_candidates(const std::string& base);

// The program part of a command line: quoted when it holds a space or a tab.
std::string program_text(const std::string& path);

std::string java_command_line(const std::string& javaw, const std::string& jar,
                              const launcher_path_parts& launcher, const std::string& params,
                              const std::string& arguments);

std::string native_command_line(const std::string& executable, const std::string& arguments);

// The whole run after the merge: line is the narrowed wide line,
// launcher_path the launcher's own path (null when unknown). Returns the
// process exit code: the VM's, or -1 after an error message.
int launch_vm(const char* line, const char* launcher_path, const config_table* config,
              launch_system& system);
