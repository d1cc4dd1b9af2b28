// Choosing the VM, building its command line, starting it. The decisions and
// the texts are plain code; the system is reached through launch_system.
// Paths and command lines are UTF-16 throughout; facts (note) are UTF-8.
#pragma once

#include <string>
#include <vector>

#include "bounded_file.h"
#include "config.h"
#include "vm_options.h"

// local_machine_64: HKEY_LOCAL_MACHINE in the 64-bit registry view
// (KEY_WOW64_64KEY), where 64-bit runtimes register; the launcher, a 32-bit
// program, otherwise reads the 32-bit view.
// current_user: HKEY_CURRENT_USER, where per-user installs register.
enum class registry_root { local_machine, classes_root, local_machine_64, current_user };

// The GUI launcher starts javaw.exe or nuvw.exe without a console; the
// console launcher starts java.exe or nuv.exe in its own console.
enum class launcher_kind { gui, console };

// "javaw.exe" or "java.exe": the program of a Java home a launcher takes.
const wchar_t* java_program_name(launcher_kind kind);

// A javaw.exe (java.exe for the console launcher) the search took, and where
// it was found.
struct java_runtime {
    std::wstring javaw;
    std::string source;  // "JavaRuntimeDir", a registry key and its view, or "JAVA_HOME" (UTF-8)
    int bits = 0;        // as launch_system::program_bits gives it
    std::string version;  // of its release file, else of its registry key; empty: unknown
};

// A program the search found, and what it made of it.
struct java_candidate {
    std::string source;  // as java_runtime's (UTF-8)
    std::wstring program;
    std::string version;  // empty: unknown
    int bits = 0;
    std::string verdict;  // "taken", or "passed over: " and why
};

// What the launcher needs of the system.
class launch_system {
public:
    virtual ~launch_system() = default;
    // Which launcher runs: what it starts and how.
    virtual launcher_kind kind() const { return launcher_kind::gui; }
    // An existing file that is not a directory.
    virtual bool is_file(const std::wstring& path) = 0;
    // A string value (null: the default value) of a key; false when the key
    // cannot be opened or the value read.
    virtual bool read_registry(registry_root root, const std::wstring& key, const wchar_t* value,
                               std::wstring* text) = 0;
    // The names of a key's subkeys; false when the key cannot be opened.
    virtual bool registry_subkeys(registry_root root, const std::wstring& key,
                                  std::vector<std::wstring>* names) = 0;
    // Where path leads with the links on its way followed; path itself when
    // that cannot be told.
    virtual std::wstring final_path(const std::wstring& path) = 0;
    // The copy's ProductName; empty when it has none.
    virtual std::wstring product_name() = 0;
    // 32 or 64 for a 32-bit or 64-bit Windows program (GetBinaryType), 0 for
    // anything else.
    virtual int program_bits(const std::wstring& path) = 0;
    // An environment variable of the launcher; false when it is not set.
    virtual bool environment(const wchar_t* name, std::wstring* value) = 0;
    // The bytes of a regular file of at most limit bytes, read without
    // waiting on it (win32_read_file).
    virtual file_read read_file(const std::wstring& path, size_t limit, std::string* bytes) = 0;
    virtual void show_splash() = 0;
    // Starts program with command_line and waits for it; false when it
    // cannot be started.
    virtual bool run(const std::wstring& program, const std::wstring& command_line,
                     int* exit_code) = 0;
    virtual void show_error(const char* text, const char* title) = 0;
    // Tells what the copy needs (need_text); with a download page, asks
    // whether to open it. True when the user answered Yes.
    virtual bool tell_need(const std::wstring& text, const std::wstring& title, const std::wstring& download_url) = 0;
    // Opens a web page with the shell.
    virtual void open_page(const std::wstring& url) = 0;
    // Each program the Java search finds, with its verdict.
    virtual void java_candidate_seen(const java_candidate& candidate) { (void)candidate; }
    // A decision of the run and its reason (UTF-8), for nuv-tailor explain
    // and the launcher's log.
    virtual void note(const char* topic, const std::string& fact) { (void)topic, (void)fact; }
    // The Java runtime the search took, told once before the route is chosen.
    virtual void found_java_runtime(const java_runtime& runtime) { (void)runtime; }
    // The nuv.jar of a Java route that is ready, and the native VM chosen.
    virtual void found_jar(const std::wstring& jar) { (void)jar; }
    virtual void found_native_vm(const std::wstring& path) { (void)path; }
    // The options file and what became of it, told as the VM's command line is built.
    virtual void found_vm_options(const vm_options_outcome& outcome) { (void)outcome; }
};

// The launcher's path split at its last backslash (or, without one, its last
// slash); all empty without a separator.
struct launcher_path_parts {
    std::wstring directory;  // without the separator
    std::wstring separator;
    std::wstring base_name;  // the file name without its last dot and what follows
};
launcher_path_parts split_launcher_path(const std::wstring& path);

// Where javaw.exe (or program) of a Java home is looked for, in order.
std::vector<std::wstring> javaw_candidates(const std::wstring& java_home, const wchar_t* program = L"javaw.exe");

// The javaw.exe of a JavaRuntimeDir value: below the launcher's directory
// unless the value starts with a drive letter and a colon or with "\\".
std::wstring runtime_dir_javaw(const std::wstring& value, const std::wstring& launcher_directory,
                               const wchar_t* program = L"javaw.exe");

// A JAVA_HOME value without its surrounding double quotes and one trailing
// backslash.
std::wstring java_home_of_environment(const std::wstring& value);

// The Java runtime as the launcher searches for it: JavaRuntimeDir, the
// "Java Runtime Environment" key of the 32-bit view, the JRE, JDK and "Java
// Runtime Environment" keys of the 64-bit view, JRE and JDK of the 32-bit
// view, JAVA_HOME; then the version subkeys of JRE and JDK in both views,
// the vendors' keys (64-bit view, 32-bit view, HKEY_CURRENT_USER), JRE and
// JDK of HKEY_CURRENT_USER, the folders of PATH. With JavaVMBits, programs
// of the other kind are passed over, with JavaMinVersion and
// JavaMaxVersion those of other versions. False when none is found.
bool find_java_runtime(const config_table* config, const launcher_path_parts& launcher,
                       launch_system& system, java_runtime* found);

// The default value of NuvFile10\DLL without its quotes and extension.
std::wstring installed_vm_base(const std::wstring& value);

// The native VM executables derived from installed_vm_base, in order: the
// GUI one first for the GUI launcher, the console one first for the console
// launcher.
std::vector<std::wstring> installed_vm_candidates(const std::wstring& base,
                                                  launcher_kind kind = launcher_kind::gui);

// The program part of a command line: quoted when it holds a space or a tab.
std::wstring program_text(const std::wstring& path);

std::wstring java_command_line(const std::wstring& javaw, const std::wstring& jar,
                               const launcher_path_parts& launcher, const std::wstring& params,
                               const std::wstring& arguments);

std::wstring native_command_line(const std::wstring& executable, const std::wstring& arguments);

// The whole run after the merge: line is the wide line, launcher_path the
// launcher's own path (null when unknown). Returns the process exit code:
// the VM's, or -1 after an error message.
int launch_vm(const wchar_t* line, const wchar_t* launcher_path, const config_table* config,
              launch_system& system);
