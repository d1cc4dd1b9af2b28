/*
 * Looks for the files a launcher copy's start needs and appends what it finds to the explanation
 * as facts, with warnings for what is missing or misplaced. launch_line_files picks the .nuv and
 * .jar arguments out of the launch line; check_install turns each into candidate paths, asks
 * install_view about them and then, by the route the explanation already holds, looks at nuv.jar
 * and the class path folders. The explanation must therefore be filled in first: would_start, the
 * route, java_found and jar are read here.
 */
#include "install_check.h"

#include "command_line.h"
#include "launch.h"
#include "text_codes.h"

namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
std::wstring lower(std::wstring s)
{
    for (auto& c : s)
        if (c >= L'A' && c <= L'Z')
            c = wchar_t(c - L'A' + L'a');
    return s;
}

// tail must be given in lower case, since only s is folded: "App.JAR" ends with ".jar", but
// nothing would match ".JAR".
bool ends_with(const std::wstring& s, const std::wstring& tail)
{
    return s.size() >= tail.size() && lower(s.substr(s.size() - tail.size())) == tail;
}

// A drive letter is enough, with or without a slash after it, and so is a leading slash without a
// drive; such names are not tried in the folders.
bool absolute(const std::wstring& path)
{
    return (path.size() >= 2 && path[1] == L':') || (!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
}

std::string u8(const std::wstring& text) { return wide_to_utf8(text); }

}  // namespace

std::vector<std::wstring> launch_line_files(const std::wstring& line)
{
    std::vector<std::wstring> files;
    arg_token token;
    for (const wchar_t* at = line.c_str(); next_arg_token(at, &token); at = token.next) {
        std::wstring arg(token.start, size_t(token.length));
        if (ends_with(arg, L".nuv") || ends_with(arg, L".jar"))
            files.push_back(arg);
    }
    return files;
}

void check_install(const std::wstring& copy_path, const std::wstring& line, install_view& view, explanation& e)
{
    launcher_path_parts parts = split_launcher_path(copy_path);
    if (parts.directory.empty() || !e.would_start)
        return;
    auto fact = [&e](const std::string& topic, const std::string& text) { e.facts.push_back({topic, text}); };
    const std::wstring dir = parts.directory, base = parts.base_name;
    bool java = e.route() == "java";
    std::vector<std::wstring> folders = {dir};
    // For C:\App\Acme.exe on the java route, x.jar is tried as C:\App\x.jar, C:\App\lib\x.jar and
    // C:\App\Acme-lib\x.jar, in that order; on other routes only the first.
    if (java)
        folders.insert(folders.end(), {dir + L"\\lib", dir + L"\\" + base + L"-lib"});

    for (const std::wstring& name : launch_line_files(line)) {
        std::vector<std::wstring> candidates;
        if (absolute(name))
            candidates.push_back(name);
        else
            for (const auto& folder : folders)
                candidates.push_back(folder + L"\\" + name);
        std::wstring found;
        // The first candidate that exists wins; the later ones are not looked up.
        for (const auto& c : candidates)
            if (found.empty() && view.is_file(c))
                found = c;
        if (!found.empty()) {
            fact("needed file", u8(name) + ": present, " + u8(found));
            continue;
        }
        std::string looked;
        for (const auto& c : candidates)
            looked += (looked.empty() ? "" : ", ") + u8(c);
        fact("needed file", u8(name) + ": missing (looked for " + looked + ")");
        // candidates holds at least one path here, as folders starts with the copy's own: front()
        // is the name itself if absolute, else the path beside the copy.
        fact("warning", "the launch line names " + u8(name) + ", which is missing: the application would not find it; "
                        "install it as " + u8(candidates.front()) +
                        (absolute(name) ? "" : " (or in a class path folder)") +
                        ", or tailor the copy with the launch line it needs");
    }
    if (!java) {
        // Java was asked for and found, but without nuv.jar the native VM starts instead.
        if (e.java_found && e.jar.empty()) {
            fact("needed file", "nuv.jar: missing (looked for " + u8(dir + L"\\nuv.jar") + ")");
            fact("warning", "a Java runtime was found but no nuv.jar beside the copy, so the native VM starts "
                            "instead of Java: install the framework's nuv.jar as " + u8(dir + L"\\nuv.jar"));
        }
        return;
    }
    fact("needed file", "nuv.jar: present, " + e.jar);
    // As facts: many applications use only one of the two.
    const std::wstring own_lib = dir + L"\\" + base + L"-lib";
    for (const std::wstring& folder : {dir + L"\\lib", own_lib})
        fact("class path folder", u8(folder) + (view.is_folder(folder) ? ": present" : ": missing"));
    // A copy renamed from Other.exe reads Acme-lib, not the Other-lib beside it.
    for (const std::wstring& name : view.lib_folders(dir)) {
        // The four characters cut are the "-lib" that lib_folders promises at the end of each
        // name. A folder called just "-lib" leaves other empty and is skipped.
        std::wstring other = name.substr(0, name.size() - 4);
        if (other.empty() || lower(name) == L"lib" || lower(other) == lower(base))
            continue;
        if (view.is_file(dir + L"\\" + other + L".exe"))
            continue;  // another application's copy and its folder
        fact("warning", u8(dir + L"\\" + name) + " is beside the copy, but the copy's class path reads " + u8(own_lib) +
                        "\\* (the copy's name plus -lib): a renamed copy? Rename the folder to " + u8(base) +
                        "-lib, or the copy back to " + u8(other) + ".exe");
    }
}
