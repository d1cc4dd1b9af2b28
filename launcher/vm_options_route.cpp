// The options file and the variables on the Java route, over launch_system.
#include "vm_options.h"

#include "launch.h"
#include "text_codes.h"

namespace {

std::string u8(const std::wstring& text) { return wide_to_utf8(text); }

std::string quoted_u8(const std::wstring& text) { return "\"" + u8(text) + "\""; }

class option_expander {
public:
    option_expander(launch_system& system, const std::wstring& launcher_path, const launcher_path_parts& parts,
                    vm_options_outcome* outcome)
        : system_(system), outcome_(outcome)
    {
        values_.exe_dir = parts.directory;
        values_.exe_file = launcher_path;
        values_.environment = [this](const std::wstring& name, std::wstring* value) {
            return system_.environment(name.c_str(), value);
        };
    }

    // where: what the text is, for the warnings.
    std::wstring expand(const std::wstring& text, const std::string& where)
    {
        std::vector<std::wstring> unset;
        std::wstring expanded = expand_variables(text, values_, &unset);
        for (const auto& name : unset)
            warn("%" + u8(name) + "% in " + where + " is not set: left as written");
        return expanded;
    }

    void warn(const std::string& text)
    {
        outcome_->warnings.push_back(text);
        system_.note("warning", text);
    }

private:
    launch_system& system_;
    vm_options_outcome* outcome_;
    variable_values values_;
};

}  // namespace

std::wstring vm_options_file(const launcher_path_parts& parts)
{
    return parts.directory + parts.separator + parts.base_name + L".vmoptions";
}

std::wstring java_vm_options(launch_system& system, const std::wstring& launcher_path,
                             const launcher_path_parts& parts, const std::wstring& params)
{
    vm_options_outcome outcome;
    outcome.file = vm_options_file(parts);
    option_expander expander(system, launcher_path, parts, &outcome);
    std::wstring text = expander.expand(params, "JavaVMParameters");
    if (text != params)
        system.note("vm options", "JavaVMParameters " + quoted_u8(params) + " expanded: " + quoted_u8(text));

    std::string file = u8(outcome.file);
    std::string bytes;
    switch (system.read_file(outcome.file, vm_options_size_limit, &bytes)) {
    case file_read::read:
        outcome.read = true;
        system.note("vm options", file + ": read, " + std::to_string(bytes.size()) + " bytes");
        break;
    case file_read::missing:
        system.note("vm options", file + ": missing");
        break;
    case file_read::not_a_file:
        expander.warn(file + ": not read: it is not a regular file");
        break;
    case file_read::too_large:
        expander.warn(file + ": not read: it is larger than " + std::to_string(vm_options_size_limit) + " bytes");
        break;
    case file_read::failed:
        expander.warn(file + ": not read: it cannot be read");
        break;
    }
    if (outcome.read) {
        for (const std::wstring& given : vm_option_lines(vm_options_text(bytes))) {
            // A 0 would end the command line there, and Nuv with it.
            if (given.find(L'\0') != std::wstring::npos) {
                expander.warn(file + ": an option holding a 0 character is left out");
                continue;
            }
            std::wstring expanded = expander.expand(given, "the option " + quoted_u8(given));
            outcome.options.push_back({given, expanded});
            system.note("vm options", "option " + quoted_u8(given) + " expanded: " + quoted_u8(expanded));
            text += L" " + quoted_vm_option(expanded);
        }
    }
    system.found_vm_options(outcome);
    return text;
}

void native_vm_options(launch_system& system, const launcher_path_parts& parts)
{
    vm_options_outcome outcome;
    outcome.file = vm_options_file(parts);
    system.note("vm options", u8(outcome.file) + ": not used: the native VM takes no VM options");
    system.found_vm_options(outcome);
}
