// The facts of one start, one a line, as nuv-tailor explain prints them and
// the launcher writes them to the file named by NUV_LAUNCHER_LOG: both tell
// what the same decision code read, found and chose.
#pragma once

#include <windows.h>

#include <string>

#include "command_line.h"
#include "config.h"
#include "launch.h"

// Facts are UTF-8.
class fact_sink {
public:
    virtual ~fact_sink() = default;
    virtual void fact(const std::string& topic, const std::string& text) = 0;
};

// A launch_system that tells every file looked for, registry value and
// environment variable read, program kind asked, decision noted, the splash
// on this screen and the message box, and leaves the work to inner. Starts
// are told by inner, which alone knows whether one happened.
class noting_system : public launch_system {
public:
    noting_system(launch_system& inner, fact_sink& sink, HMODULE module, const config_table* config)
        : inner_(inner), sink_(sink), module_(module), config_(config)
    {
    }

    launcher_kind kind() const override { return inner_.kind(); }
    bool is_file(const std::wstring& path) override;
    bool read_registry(registry_root root, const std::wstring& key, const wchar_t* value,
                       std::wstring* text) override;
    bool registry_subkeys(registry_root root, const std::wstring& key, std::vector<std::wstring>* names) override;
    std::wstring final_path(const std::wstring& path) override;
    std::wstring product_name() override { return inner_.product_name(); }
    int program_bits(const std::wstring& path) override;
    bool environment(const wchar_t* name, std::wstring* value) override;
    // Told by the options file's own facts.
    file_read read_file(const std::wstring& path, size_t limit, std::string* bytes) override
    {
        return inner_.read_file(path, limit, bytes);
    }
    void show_splash() override;
    bool run(const std::wstring& program, const std::wstring& command_line, int* exit_code) override
    {
        return inner_.run(program, command_line, exit_code);
    }
    void show_error(const char* text, const char* title) override;
    bool tell_need(const std::wstring& text, const std::wstring& title, const std::wstring& download_url) override;
    void open_page(const std::wstring& url) override { inner_.open_page(url); }
    void java_candidate_seen(const java_candidate& candidate) override;
    void note(const char* topic, const std::string& fact) override { sink_.fact(topic, fact); }
    void found_java_runtime(const java_runtime& runtime) override { inner_.found_java_runtime(runtime); }
    void found_jar(const std::wstring& jar) override { inner_.found_jar(jar); }
    void found_native_vm(const std::wstring& path) override { inner_.found_native_vm(path); }
    void found_vm_options(const vm_options_outcome& outcome) override { inner_.found_vm_options(outcome); }

private:
    launch_system& inner_;
    fact_sink& sink_;
    HMODULE module_;
    const config_table* config_;
};

// The ProductName of a module's version information; empty without one.
std::wstring module_product_name(HMODULE module);

// The facts before the decisions: the copy and its kind, its launch line
// and CONFIG, the user's arguments and the merged line. copy is UTF-8.
void tell_copy(fact_sink& sink, HMODULE module, const std::string& copy, launcher_kind kind,
               const config_table* config, const wchar_t* user_text, const wide_text& line);
