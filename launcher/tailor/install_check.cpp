#include "install_check.h"

#include "command_line.h"
#include "launch.h"

namespace {

std::string lower(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && lower(s.substr(s.size() - tail.size())) == tail;
}

bool absolute(const std::string& path)
{
    return (path.size() >= 2 && path[1] == ':') || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

}  // namespace

std::vector<std::string> launch_line_files(const std::string& line)
{
    std::vector<std::string> files;
    arg_token token;
    for (const char* at = line.c_str(); next_arg_token(at, &token); at = token.next) {
        std::string arg(token.start, size_t(token.length));
        if (ends_with(arg, ".nuv") || ends_with(arg, ".jar"))
            files.push_back(arg);
    }
    return files;
}

void check_install(const std::string& copy_path, const std::string& line, install_view& view, explanation& e)
{
    launcher_path_parts parts = split_launcher_path(copy_path);
    if (parts.directory.empty() || !e.would_start)
        return;
    auto fact = [&e](const std::string& topic, const std::string& text) { e.facts.push_back({topic, text}); };
    const std::string dir = parts.directory, base = parts.base_name;
    bool java = e.route() == "java";
    std::vector<std::string> folders = {dir};
    if (java)
        folders.insert(folders.end(), {dir + "\\lib", dir + "\\" + base + "-lib"});

    for (const std::string& name : launch_line_files(line)) {
        std::vector<std::string> candidates;
        if (absolute(name))
            candidates.push_back(name);
        else
            for (const auto& folder : folders)
                candidates.push_back(folder + "\\" + name);
        std::string found;
        for (const auto& c : candidates)
            if (found.empty() && view.is_file(c))
                found = c;
        if (!found.empty()) {
            fact("needed file", name + ": present, " + found);
            continue;
        }
        std::string looked;
        for (const auto& c : candidates)
            looked += (looked.empty() ? "" : ", ") + c;
        fact("needed file", name + ": missing (looked for " + looked + ")");
        fact("warning", "the launch line names " + name + ", which is missing: the application would not find it; "
                        "install it as " + candidates.front() + (absolute(name) ? "" : " (or in a class path folder)") +
                        ", or tailor the copy with the launch line it needs");
    }
    if (!java)
        return;
    fact("needed file", "nuv.jar: present, " + e.jar);
    // As facts: many applications use only one of the two.
    const std::string own_lib = dir + "\\" + base + "-lib";
    for (const std::string& folder : {dir + "\\lib", own_lib})
        fact("class path folder", folder + (view.is_folder(folder) ? ": present" : ": missing"));
    // A copy renamed from Other.exe reads Acme-lib, not the Other-lib beside it.
    for (const std::string& name : view.lib_folders(dir)) {
        std::string other = name.substr(0, name.size() - 4);
        if (other.empty() || lower(name) == "lib" || lower(other) == lower(base))
            continue;
        if (view.is_file(dir + "\\" + other + ".exe"))
            continue;  // another application's copy and its folder
        fact("warning", dir + "\\" + name + " is beside the copy, but the copy's class path reads " + own_lib +
                        "\\* (the copy's name plus -lib): a renamed copy? Rename the folder to " + base +
                        "-lib, or the copy back to " + other + ".exe");
    }
}
