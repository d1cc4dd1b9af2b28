// The Java runtime search over every source, against a system of our own:
// each source alone, the order between them, versions (release file, then
// the key), the range a copy asks for, and what the copy tells when none
// qualifies.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "launch.h"

namespace {

// Gives the prefix that stands for a root in the registry map's keys. The two machine views get
// prefixes of their own, so a key placed in one cannot be found through the other; plain HKLM is
// the one the cases expect to be named "(32-bit view)".
const wchar_t* top(registry_root root)
{
    // There is no default, so a compiler that warns about unhandled enumerators can point here
    // when registry_root grows. classes_root breaks out to the return below, which also gives the
    // function a value on every path.
    switch (root) {
    case registry_root::local_machine:
        return L"HKLM\\";
    case registry_root::local_machine_64:
        return L"HKLM64\\";
    case registry_root::current_user:
        return L"HKCU\\";
    case registry_root::classes_root:
        break;
    }
    return L"HKCR\\";
}

// A launch_system held in memory: a test fills the maps, hands the object to find_java_runtime or
// launch_vm, then reads back events and candidates. Lookups compare whole strings, case included,
// unlike Windows files and registry keys, so a test must spell a path or key exactly as the search
// builds it.
class stand_in_system : public launch_system {
public:
    bool is_file(const std::wstring& path) override { return files.count(path) > 0; }

    bool read_registry(registry_root root, const std::wstring& key, const wchar_t* value,
                       std::wstring* text) override
    {
        // A value is stored under root, key and value name joined by backslashes, such as
        // HKLM64\SOFTWARE\JavaSoft\JDK\CurrentVersion. A null value name adds nothing after the
        // last backslash, so a key's default value would be stored under the key with a trailing
        // backslash. On a miss, text keeps what it held.
        auto found = registry.find(top(root) + key + L"\\" + (value ? value : L""));
        if (found == registry.end())
            return false;
        *text = found->second;
        return true;
    }

    // The names below key in the map's (sorted) order, not by version.
    bool registry_subkeys(registry_root root, const std::wstring& key, std::vector<std::wstring>* names) override
    {
        // The closing backslash keeps keys that merely begin alike apart: listing ...\Azul
        // Systems\Zulu must not pick up entries of ...\Azul Systems\Zulu 32-bit.
        std::wstring prefix = top(root) + key + L"\\";
        names->clear();
        for (const auto& entry : registry) {
            if (entry.first.compare(0, prefix.size(), prefix) != 0)
                continue;
            // The subkey name runs to the next backslash. Below SOFTWARE\JavaSoft\JDK, the entry
            // ...\JDK\17.0.9\JavaHome yields 17.0.9, while ...\JDK\CurrentVersion has no further
            // backslash and is skipped.
            size_t end = entry.first.find(L'\\', prefix.size());
            if (end == std::wstring::npos)
                continue;  // a value of key itself
            std::wstring name = entry.first.substr(prefix.size(), end - prefix.size());
            // Comparing with the last name is enough to drop duplicates: the map is sorted, so
            // entries that share the prefix and a subkey name stand next to each other.
            if (names->empty() || names->back() != name)
                names->push_back(name);
        }
        // The map knows no empty keys, so a key that is absent and one that holds only values both
        // answer false, with names left empty.
        return !names->empty();
    }

    int program_bits(const std::wstring& path) override
    {
        // A program without an entry counts as 64-bit, whether or not the file exists; place adds
        // an entry only for a spec with the word "32".
        auto found = bits.find(path);
        return found == bits.end() ? 64 : found->second;
    }

    bool environment(const wchar_t* name, std::wstring* value) override
    {
        // A variable that was never set returns false, which is distinct from one set to an empty
        // string: that one returns true with an empty value.
        auto found = variables.find(name);
        if (found == variables.end())
            return false;
        *value = found->second;
        return true;
    }

    file_read read_file(const std::wstring& path, size_t limit, std::string* bytes) override
    {
        auto found = texts.find(path);
        if (found == texts.end())
            return file_read::missing;
        // A text of exactly limit bytes is still read. When it is missing or too large, bytes is
        // left as it was.
        if (found->second.size() > limit)
            return file_read::too_large;
        *bytes = found->second;
        return file_read::read;
    }

    std::wstring final_path(const std::wstring& path) override
    {
        // A path that is no link leads to itself, so callers get a usable path either way. One
        // step is followed: a link to a link would give the second link.
        auto found = links.find(path);
        return found == links.end() ? path : found->second;
    }

    std::wstring product_name() override { return product; }

    launcher_kind kind() const override { return launcher; }

    void show_splash() override {}

    bool run(const std::wstring& program, const std::wstring& command_line, int* exit_code) override
    {
        // Only the program is recorded, so the expected events say which program started and not
        // with what arguments. The start succeeds with exit code 0, which is why launch_vm is
        // expected to return 0 when a native VM is there.
        events.push_back(L"run " + program);
        *exit_code = 0;
        return true;
    }

    void show_error(const char* text, const char* title) override
    {
        // Recorded as "error TITLE: TEXT". The characters are widened one by one, which is right
        // for ASCII text only.
        events.push_back(L"error " + std::wstring(title, title + strlen(title)) + L": " +
                         std::wstring(text, text + strlen(text)));
    }

    bool tell_need(const std::wstring& text, const std::wstring& title, const std::wstring& url) override
    {
        // Recorded as "need TITLE: TEXT", with the address in square brackets only when there is
        // one, so a case can tell a plain box from one that offers a page.
        events.push_back(L"need " + title + L": " + text + (url.empty() ? L"" : L" [" + url + L"]"));
        return answer_yes;
    }

    void open_page(const std::wstring& url) override { events.push_back(L"open " + url); }

    void java_candidate_seen(const java_candidate& c) override { candidates.push_back(c); }

    // Full paths that exist. Neither links nor texts is consulted by is_file, so a link has to be
    // entered here as well as in links.
    std::set<std::wstring> files;
    // Full name of a value, starting with the prefix from top, to its text. Subkeys exist only as
    // parts of these names.
    std::map<std::wstring, std::wstring> registry;
    std::map<std::wstring, int> bits;
    std::map<std::wstring, std::wstring> variables;
    std::map<std::wstring, std::string> texts;
    std::map<std::wstring, std::wstring> links;
    // With "nuv" or an empty name here, the messages expected below call the program Zorbit, after
    // the launcher's file name; with "Acme" they say Acme.
    std::wstring product = L"nuv";
    launcher_kind launcher = launcher_kind::gui;
    bool answer_yes = false;
    // What would have been started, shown or opened, in the order of the calls. The need cases
    // compare the whole list, so an extra message fails them as much as a missing one.
    std::vector<std::wstring> events;
    std::vector<java_candidate> candidates;
};

// Widens char by char, without a code page, so it holds for ASCII only; the specs, paths and
// versions used here are ASCII.
std::wstring w(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// One runtime: "SOURCE KEYVERSION [r=RELEASE] [32]". SOURCE names where it
// is registered; KEYVERSION the version its key is named by ("-": none).
// Each gets a home of its own, C:\J\<n>, holding bin\javaw.exe.
struct placed {
    // The path the search should report. For a link this is the link itself, not the javaw.exe it
    // leads to.
    std::wstring program;
};

// Adds one runtime to what s already holds, so several calls build up one computer. Use a fresh n
// for each call: a repeated n shares the home, and with it the release file and bits. The order of
// calls matters only for PATH, which grows at its end, and for CurrentVersion, where a later call
// on the same key replaces the earlier value.
placed place(stand_in_system& s, const std::string& spec, int n)
{
    std::vector<std::string> words;
    // Splits at single spaces; two in a row would make an empty word. After the last word, at is
    // one past the size, which ends the loop.
    for (size_t at = 0; at < spec.size();) {
        size_t end = spec.find(' ', at);
        if (end == std::string::npos)
            end = spec.size();
        words.push_back(spec.substr(at, end - at));
        at = end + 1;
    }
    const std::string& where = words.at(0);
    // at throws when the word is missing, so sources whose key carries no version still need the
    // "-". The home, path and link branches never look at it.
    std::wstring version = w(words.at(1));
    std::wstring home = L"C:\\J\\" + std::to_wstring(n);
    std::wstring program = home + L"\\bin\\javaw.exe";
    for (size_t i = 2; i < words.size(); ++i) {
        // rfind with position 0 tests for a prefix. "r=17.0.9" writes JAVA_VERSION="17.0.9" to the
        // release file in the home, beside bin. Without it there is no release file, and the
        // version can come only from the key.
        if (words[i].rfind("r=", 0) == 0)
            s.texts[home + L"\\release"] = "JAVA_VERSION=\"" + words[i].substr(2) + "\"\n";
        else if (words[i] == "32")
            s.bits[program] = 32;
    }
    s.files.insert(program);
    // Installers write the home with a trailing backslash.
    std::wstring value = home + L"\\";
    // Writes the JavaSoft layout; root must end in a backslash. "jdk64 11" as runtime 4 gives
    // ...\JavaSoft\JDK\CurrentVersion = 11 and ...\JDK\11\JavaHome = C:\J\4. With current false
    // only the second is written, so the runtime can be found only by listing subkeys. JavaHome
    // gets the home without the trailing backslash that the vendor values carry.
    auto javasoft = [&](const std::wstring& root, const std::wstring& key, bool current) {
        if (current)
            s.registry[root + L"SOFTWARE\\JavaSoft\\" + key + L"\\CurrentVersion"] = version;
        s.registry[root + L"SOFTWARE\\JavaSoft\\" + key + L"\\" + version + L"\\JavaHome"] = home;
    };
    // Each entry has a single "*", the only one the code below replaces: "zulujre64 17" becomes
    // ...\Zulu\zulu-17-jre\InstallationPath. The number at the end of most source names is the
    // registry view, not the program's bits, which is why a 32-bit runtime needs the extra word
    // "32".
    static const std::map<std::string, std::pair<std::wstring, std::wstring>> vendor = {
        // source: root and key, "*" for the version subkey
        {"adoptium64", {L"HKLM64\\", L"Eclipse Adoptium\\JDK\\*\\hotspot\\MSI\\Path"}},
        {"adoptiumjre64", {L"HKLM64\\", L"Eclipse Adoptium\\JRE\\*\\hotspot\\MSI\\Path"}},
        {"adoptium32", {L"HKLM\\", L"Eclipse Adoptium\\JDK\\*\\hotspot\\MSI\\Path"}},
        {"adoptiumuser", {L"HKCU\\", L"Eclipse Adoptium\\JDK\\*\\hotspot\\MSI\\Path"}},
        {"adoptopenjdk64", {L"HKLM64\\", L"AdoptOpenJDK\\JDK\\*\\hotspot\\MSI\\Path"}},
        {"foundation64", {L"HKLM64\\", L"Eclipse Foundation\\JDK\\*\\hotspot\\MSI\\Path"}},
        {"semeru64", {L"HKLM64\\", L"Semeru\\JRE\\*\\openj9\\MSI\\Path"}},
        {"microsoft64", {L"HKLM64\\", L"Microsoft\\JDK\\*\\hotspot\\MSI\\Path"}},
        {"microsoftuser", {L"HKCU\\", L"Microsoft\\JDK\\*\\hotspot\\MSI\\Path"}},
        {"zulu64", {L"HKLM64\\", L"Azul Systems\\Zulu\\zulu-*\\InstallationPath"}},
        {"zulujre64", {L"HKLM64\\", L"Azul Systems\\Zulu\\zulu-*-jre\\InstallationPath"}},
        {"zulu32bit32", {L"HKLM\\", L"Azul Systems\\Zulu 32-bit\\zulu-*\\InstallationPath"}},
        {"zulu32bit64", {L"HKLM64\\", L"Azul Systems\\Zulu 32-bit\\zulu-*\\InstallationPath"}},
        {"liberica64", {L"HKLM64\\", L"BellSoft\\Liberica\\jdk-*\\InstallationPath"}},
        {"libericajre64", {L"HKLM64\\", L"BellSoft\\Liberica\\jre-*\\InstallationPath"}},
    };
    if (where == "own") {
        javasoft(L"HKLM\\", L"Java Runtime Environment", true);
    } else if (where == "jre64" || where == "jdk64" || where == "jre32" || where == "jdk32" || where == "jreuser" ||
               where == "jdkuser") {
        // What follows the three letters of jre or jdk picks the root: "64" and "32" the two
        // machine views, and otherwise, for "user", HKEY_CURRENT_USER.
        std::wstring root = where.substr(3) == "64" ? L"HKLM64\\" : where.substr(3) == "32" ? L"HKLM\\" : L"HKCU\\";
        javasoft(root, where.rfind("jre", 0) == 0 ? L"JRE" : L"JDK", true);
    } else if (where.size() > 3 && where.compare(where.size() - 3, 3, "sub") == 0) {
        // jre64sub, jdk32sub, jdkusersub: a version subkey without CurrentVersion naming it
        std::string rest = where.substr(3, where.size() - 6);
        // The 6 is the three leading letters plus "sub": "jre64sub" leaves "64" and "jdkusersub"
        // leaves "user".
        std::wstring root = rest == "64" ? L"HKLM64\\" : rest == "32" ? L"HKLM\\" : L"HKCU\\";
        javasoft(root, where.rfind("jre", 0) == 0 ? L"JRE" : L"JDK", false);
    } else if (where == "home") {
        s.variables[L"JAVA_HOME"] = home;
    } else if (where == "path") {
        // Indexing creates PATH empty on first use, so the separator goes in only before later
        // folders: runtimes 2 and 3 give C:\J\2\bin;C:\J\3\bin.
        std::wstring& path = s.variables[L"PATH"];
        path += (path.empty() ? L"" : L";") + home + L"\\bin";
    } else if (where == "link") {
        // A folder of links on PATH, as Oracle's installer makes it.
        std::wstring link = L"C:\\javapath" + std::to_wstring(n) + L"\\javaw.exe";
        s.files.insert(link);
        // The release file and bits were stored for the target's home above, not for the link, so
        // a version can be found only by following this entry.
        s.links[link] = program;
        std::wstring& path = s.variables[L"PATH"];
        // The 10 is the length of "\javaw.exe", which leaves the folder, such as C:\javapath0.
        path += (path.empty() ? L"" : L";") + link.substr(0, link.size() - 10);
    } else {
        // at throws on a source the table lacks, so a misspelt spec fails its test and does not
        // leave a computer without that runtime, which a case expecting none would accept.
        auto layout = vendor.at(where);
        std::wstring key = layout.second;
        key.replace(key.find(L'*'), 1, version);
        s.registry[layout.first + L"SOFTWARE\\" + key] = value;
    }
    return {where == "link" ? L"C:\\javapath" + std::to_wstring(n) + L"\\javaw.exe" : program};
}

// One computer and one configuration, with the runtime the search must take. config is the
// launcher's own text, KEY=VALUE parts joined by "|"; an empty one sets no range and no bits.
struct search_case {
    const char* name;
    const char* config;
    std::vector<std::string> runtimes;
    int taken;           // index into runtimes; -1: none
    const char* source;  // how the search names it; null: not checked
    // Null: not checked. An empty string is checked, and says the version must be unknown, as in
    // PathWithoutVersion.
    const char* version = nullptr;
};

// No state is shared: each case builds its own system. The cases run under the name
// Sources/RuntimeSources, so the plain tests further down can use the same suite name without this
// fixture.
class RuntimeSources : public ::testing::TestWithParam<search_case> {};

const char launcher_path[] = "C:\\Apps\\Zorbit\\Zorbit.exe";

// Places the runtimes in the order listed, searches once and compares the path taken. The index in
// the list is also the number of the home, which lets RangeOverRuntimeDir name its first runtime
// as C:\J\0 in the configuration.
TEST_P(RuntimeSources, TakesTheFirstThatQualifies)
{
    const search_case& c = GetParam();
    stand_in_system system;
    std::vector<placed> placed_runtimes;
    for (size_t i = 0; i < c.runtimes.size(); ++i)
        placed_runtimes.push_back(place(system, c.runtimes[i], int(i)));
    config_table table = parse_config(c.config, strlen(c.config));
    java_runtime found;
    bool ok = find_java_runtime(&table, split_launcher_path(w(launcher_path)), system, &found);
    // Fails with the path that was taken, which helps when a case expects none. It must come
    // before the lookup below: for taken = -1 the index would be out of range.
    ASSERT_EQ(c.taken >= 0, ok) << std::string(found.javaw.begin(), found.javaw.end());
    if (!ok)
        return;
    EXPECT_EQ(placed_runtimes.at(size_t(c.taken)).program, found.javaw);
    if (c.source) {
        EXPECT_EQ(c.source, found.source);
    }
    if (c.version) {
        EXPECT_EQ(c.version, found.version);
    }
}

const char min17[] = "UseJavaVM=true|JavaMinVersion=17";

INSTANTIATE_TEST_SUITE_P(Sources, RuntimeSources, ::testing::Values(
    // Each new source alone.
    search_case{"JdkVersionSubkey64", "", {"jdk64sub 17.0.9"}, 0,
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\JDK\\17.0.9 (64-bit view)", "17.0.9"},
    search_case{"JreVersionSubkey32", "", {"jre32sub 1.8.0_392"}, 0,
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\JRE\\1.8.0_392 (32-bit view)", "1.8.0_392"},
    search_case{"Adoptium", "", {"adoptium64 21.0.1.12 r=21.0.1"}, 0,
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Eclipse Adoptium\\JDK\\21.0.1.12\\hotspot\\MSI (64-bit view)", "21.0.1"},
    search_case{"AdoptiumJre", "", {"adoptiumjre64 17.0.9.9"}, 0, nullptr, "17.0.9.9"},
    search_case{"Adoptium32", "", {"adoptium32 17.0.9.9 32"}, 0,
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI (32-bit view)"},
    search_case{"AdoptOpenJdk", "", {"adoptopenjdk64 11.0.2.9"}, 0, nullptr},
    search_case{"EclipseFoundation", "", {"foundation64 17.0.1.12"}, 0, nullptr},
    search_case{"SemeruOpenJ9", "", {"semeru64 17.0.9.9"}, 0,
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Semeru\\JRE\\17.0.9.9\\openj9\\MSI (64-bit view)"},
    search_case{"Microsoft", "", {"microsoft64 17.0.9.8"}, 0,
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\JDK\\17.0.9.8\\hotspot\\MSI (64-bit view)"},
    search_case{"Zulu", "", {"zulu64 21"}, 0, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Azul Systems\\Zulu\\zulu-21 (64-bit view)",
                "21"},
    search_case{"ZuluJre", "", {"zulujre64 17"}, 0, nullptr, "17"},
    search_case{"Zulu32Bit", "", {"zulu32bit32 17 32"}, 0,
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Azul Systems\\Zulu 32-bit\\zulu-17 (32-bit view)"},
    search_case{"Zulu32BitIsNoKeyOfThe64BitView", "", {"zulu32bit64 17"}, -1, nullptr},
    search_case{"Liberica", "", {"liberica64 21"}, 0,
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\BellSoft\\Liberica\\jdk-21 (64-bit view)"},
    search_case{"LibericaJre", "", {"libericajre64 17"}, 0, nullptr},
    search_case{"AdoptiumPerUser", "", {"adoptiumuser 17.0.9.9"}, 0,
                "HKEY_CURRENT_USER\\SOFTWARE\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI"},
    search_case{"JavaSoftPerUser", "", {"jdkuser 21"}, 0, "HKEY_CURRENT_USER\\SOFTWARE\\JavaSoft\\JDK", "21"},
    search_case{"JavaSoftPerUserSubkey", "", {"jreusersub 1.8"}, 0, "HKEY_CURRENT_USER\\SOFTWARE\\JavaSoft\\JRE\\1.8"},
    search_case{"PathAlone", "", {"path - r=21.0.1"}, 0, "PATH folder C:\\J\\0\\bin", "21.0.1"},
    search_case{"PathWithoutVersion", "", {"path -"}, 0, nullptr, ""},
    search_case{"PathLink", min17, {"link - r=17.0.9"}, 0, "PATH folder C:\\javapath0", "17.0.9"},
    // The order between them.
    search_case{"JavaHomeBeforeVersionSubkeys", "", {"jdk64sub 21", "home -"}, 1, "JAVA_HOME"},
    search_case{"Subkeys64JreBeforeJdk", "", {"jdk64sub 21", "jre64sub 17"}, 1, nullptr},
    search_case{"Subkeys64Before32", "", {"jre32sub 21", "jdk64sub 17"}, 1, nullptr},
    search_case{"SubkeysBeforeVendors", "", {"adoptium64 21.0.1.12", "jdk32sub 17"}, 1, nullptr},
    search_case{"AdoptiumJdkBeforeItsJre", "", {"adoptiumjre64 21.0.1.12", "adoptium64 17.0.9.9"}, 1, nullptr},
    search_case{"AdoptiumBeforeMicrosoft", "", {"microsoft64 21.0.1.12", "adoptium64 17.0.9.9"}, 1, nullptr},
    search_case{"MicrosoftBeforeZulu", "", {"zulu64 21", "microsoft64 17.0.9.8"}, 1, nullptr},
    search_case{"ZuluJdkBeforeItsJre", "", {"zulujre64 21", "zulu64 17"}, 1, nullptr},
    search_case{"ZuluBeforeLiberica", "", {"liberica64 21", "zulu64 17"}, 1, nullptr},
    search_case{"LibericaJdkBeforeItsJre", "", {"libericajre64 21", "liberica64 17"}, 1, nullptr},
    search_case{"View64BeforeView32", "", {"adoptium32 21.0.1.12", "liberica64 17"}, 1, nullptr},
    search_case{"View32BeforeCurrentUser", "", {"adoptiumuser 21.0.1.12", "zulu32bit32 17"}, 1, nullptr},
    search_case{"UserVendorsBeforeUserJavaSoft", "", {"jdkuser 21", "microsoftuser 17.0.9.8"}, 1, nullptr},
    search_case{"UserJavaSoftBeforePath", "", {"path -", "jreuser 17"}, 1, nullptr},
    search_case{"TodaysKeysFirst", "", {"adoptium64 21.0.1.12", "own 1.8"}, 1, nullptr},
    // Highest version first within a key, whatever order the registry lists.
    search_case{"HighestAdoptium", "", {"adoptium64 11.0.21.9", "adoptium64 21.0.1.12", "adoptium64 17.0.9.9"}, 1,
                nullptr},
    search_case{"HighestWithinMax", "UseJavaVM=true|JavaMaxVersion=17",
                {"adoptium64 11.0.21.9", "adoptium64 21.0.1.12", "adoptium64 17.0.9.9"}, 2, nullptr},
    search_case{"HighestZulu", "", {"zulu64 11", "zulu64 8", "zulu64 17"}, 2, nullptr},
    search_case{"HighestJavaSoftSubkey", "", {"jdk64sub 1.8.0_392", "jdk64sub 17.0.9", "jdk64sub 11"}, 1, nullptr},
    // The range passes runtimes over at every step.
    search_case{"RangeOverRuntimeDir", "JavaRuntimeDir=C:\\J\\0|JavaMinVersion=17", {"home - r=11.0.2", "zulu64 17"}, 1,
                nullptr},
    search_case{"RangeOverCurrentVersion", min17, {"own 1.8", "jdk64 11", "adoptium64 17.0.9.9"}, 2, nullptr},
    search_case{"CurrentVersionTooOldThenItsSubkeys", min17, {"jdk64 11 r=11.0.2", "jdk64sub 17.0.9"}, 1, nullptr},
    search_case{"RangeOverJavaHome", min17, {"home - r=11.0.2", "jdk32sub 17"}, 1, nullptr},
    search_case{"RangeOverVendor", min17, {"adoptium64 11.0.21.9", "microsoft64 17.0.9.8"}, 1, nullptr},
    search_case{"RangeOverPath", min17, {"path - r=11.0.2", "path - r=17.0.9"}, 1, nullptr},
    search_case{"MaxAdmitsItsUpdates", "JavaMaxVersion=17", {"zulu64 21", "adoptium64 17.0.9.9"}, 1, nullptr},
    search_case{"ReleaseFileBeforeTheKey", min17, {"adoptium64 17.0.9.9 r=11.0.21", "zulu64 17"}, 1, nullptr},
    search_case{"NoneInRange", "JavaMinVersion=17|JavaMaxVersion=17", {"zulu64 21", "zulu64 11", "path - r=1.8.0_392"},
                -1, nullptr},
    // Unknown versions: taken without a range, passed over with one.
    search_case{"UnknownWithoutRange", "", {"path -"}, 0, nullptr},
    search_case{"UnknownWithRange", min17, {"path -", "home -", "zulu64 17"}, 2, nullptr},
    search_case{"UnknownWithMaxOnly", "JavaMaxVersion=21", {"home -"}, -1, nullptr},
    // 1.8.0_292 is feature release 8.
    search_case{"Update292AgainstMin18", "JavaMinVersion=1.8", {"path - r=1.8.0_292"}, 0, nullptr},
    search_case{"Update292AgainstMin8", "JavaMinVersion=8", {"path - r=1.8.0_292"}, 0, nullptr},
    search_case{"Update292AgainstMax8", "JavaMaxVersion=8", {"path - r=1.8.0_292"}, 0, nullptr},
    search_case{"Update292AgainstMax18", "JavaMaxVersion=1.8", {"path - r=1.8.0_292"}, 0, nullptr},
    search_case{"Update292BelowMin293", "JavaMinVersion=1.8.0_293", {"path - r=1.8.0_292"}, -1, nullptr},
    search_case{"Update292BelowMin9", "JavaMinVersion=9", {"path - r=1.8.0_292"}, -1, nullptr},
    // JavaVMBits at the new steps too.
    search_case{"BitsOverVendor", "JavaVMBits=64", {"zulu32bit32 21 32", "jdkuser 17"}, 1, nullptr},
    // Only HKEY_CURRENT_USER.
    search_case{"CurrentUserOnly", min17, {"jdkuser 11", "microsoftuser 17.0.9.8"}, 1, nullptr},
    // A link is read where it leads; its version is unknown otherwise.
    search_case{"LinkVersionFromItsTarget", "JavaMaxVersion=17", {"link - r=21.0.1", "link - r=17.0.9"}, 1, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the whole trail of a search, not just its result. The runtimes are numbered in another
// order than they are searched: number 4, under a JavaSoft key, is told first, then 0, 1, 2 and 3.
TEST(RuntimeSources, EveryCandidateIsToldWithItsVerdict)
{
    stand_in_system system;
    place(system, "adoptium64 11.0.21.9 r=11.0.21", 0);
    place(system, "zulu32bit32 21 32", 1);
    place(system, "path -", 2);
    place(system, "path - r=17.0.9", 3);
    // Named by CurrentVersion: told once, not again among the version subkeys.
    place(system, "jdk64 11", 4);
    // Both limits are set so that each kind of refusal shows up: too old, wrong bits and unknown
    // version. Runtime 1 has version 21, within the range, and is refused for its bits alone.
    const char* config = "JavaVMBits=64|JavaMinVersion=17";
    config_table table = parse_config(config, strlen(config));
    java_runtime found;
    ASSERT_TRUE(find_java_runtime(&table, split_launcher_path(w(launcher_path)), system, &found));
    std::vector<std::string> told;
    for (const auto& c : system.candidates)
        told.push_back(c.source + " | " + std::string(c.program.begin(), c.program.end()) + " | " + c.version + " | " +
                       std::to_string(c.bits) + " | " + c.verdict);
    // The exact list also proves what is absent: runtime 4 has a version subkey 11 as well as
    // CurrentVersion, yet appears once. An unknown version shows as nothing between two bars.
    EXPECT_EQ((std::vector<std::string>{
                  "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\JDK (64-bit view) | C:\\J\\4\\bin\\javaw.exe | 11 | 64 | "
                  "passed over: version 11 is below JavaMinVersion 17",
                  "HKEY_LOCAL_MACHINE\\SOFTWARE\\Eclipse Adoptium\\JDK\\11.0.21.9\\hotspot\\MSI (64-bit view) | "
                  "C:\\J\\0\\bin\\javaw.exe | 11.0.21 | 64 | passed over: version 11.0.21 is below JavaMinVersion 17",
                  "HKEY_LOCAL_MACHINE\\SOFTWARE\\Azul Systems\\Zulu 32-bit\\zulu-21 (32-bit view) | "
                  "C:\\J\\1\\bin\\javaw.exe | 21 | 32 | passed over: a 32-bit program, JavaVMBits is 64",
                  "PATH folder C:\\J\\2\\bin | C:\\J\\2\\bin\\javaw.exe |  | 64 | passed over: version unknown, and "
                  "JavaMinVersion is set",
                  "PATH folder C:\\J\\3\\bin | C:\\J\\3\\bin\\javaw.exe | 17.0.9 | 64 | taken"}),
              told);
    EXPECT_EQ("17.0.9", found.version);
}

// The console launcher takes java.exe at every new source.
TEST(RuntimeSources, ConsoleLauncherTakesJavaExe)
{
    // One system is searched twice, with a file added in between. place creates only javaw.exe, so
    // at first no home has the program a console launcher looks for.
    stand_in_system system;
    system.launcher = launcher_kind::console;
    place(system, "zulu64 21", 0);  // javaw.exe only
    place(system, "path -", 1);      // javaw.exe only
    place(system, "path -", 2);
    // Only the last folder on PATH now has a java.exe, so the search has to pass the vendor key
    // and the first PATH folder to reach it.
    system.files.insert(L"C:\\J\\2\\bin\\java.exe");
    config_table table = parse_config("", 0);
    java_runtime found;
    ASSERT_TRUE(find_java_runtime(&table, split_launcher_path(w(launcher_path)), system, &found));
    EXPECT_EQ(L"C:\\J\\2\\bin\\java.exe", found.javaw);
    // The Zulu key comes before PATH, so the same search must now stop there. found is reused and
    // has to be overwritten; its javaw member holds a java.exe path in both results.
    system.files.insert(L"C:\\J\\0\\bin\\java.exe");
    ASSERT_TRUE(find_java_runtime(&table, split_launcher_path(w(launcher_path)), system, &found));
    EXPECT_EQ(L"C:\\J\\0\\bin\\java.exe", found.javaw);
}

// What the user is told when no runtime qualified and no VM started.
struct need_case {
    const char* name;
    const char* config;
    bool native_vm;  // a nuvw.exe beside the launcher
    const wchar_t* product;
    // The answer tell_need gives. It is true only in PageYes, where opening the page must follow;
    // PageNo has the same configuration and must end with the box.
    bool yes;
    // The complete list expected, in the record format of stand_in_system.
    std::vector<std::wstring> events;
};

class NeedMessage : public ::testing::TestWithParam<need_case> {};

TEST_P(NeedMessage, TellsWhatTheCopyNeeds)
{
    const need_case& c = GetParam();
    stand_in_system system;
    // Its version, 11, comes from the key, and it counts as 64-bit, so OnlyBits, which wants 32,
    // and OnlyRuntimeDir, which wants 12 or later, pass it over too.
    place(system, "zulu64 11", 0);  // too old for every copy below asking for 17
    if (c.native_vm)
        system.files.insert(L"C:\\Apps\\Zorbit\\nuvw.exe");
    system.product = c.product;
    system.answer_yes = c.yes;
    config_table table = parse_config(c.config, strlen(c.config));
    // With nuvw.exe beside the launcher the run succeeds and gives 0; in the other cases nothing
    // starts, and -1 goes with the message.
    EXPECT_EQ(c.native_vm ? 0 : -1, launch_vm(L"a", w(launcher_path).c_str(), &table, system));
    EXPECT_EQ(c.events, system.events);
}

// Shared by NativeOff and NoNativeVm: whether the native VM is switched off or just not there, the
// user must read the same text.
const wchar_t zorbit_17[] = L"need Zorbit: Zorbit needs a 64-bit Java runtime, version 17 or later. None was found "
                            L"on this computer.";

// The sentence is put together from what is set: without JavaVMBits the "64-bit" goes, without a
// version limit the part after the comma goes. The older errors depend on UseNativeVM: when it is
// false the text speaks of the Java runtime, otherwise of the Nuv VM. JavaMinVersion brings the
// new box only together with UseJavaVM=true.
INSTANTIATE_TEST_SUITE_P(Copies, NeedMessage, ::testing::Values(
    need_case{"NativeOff", "UseJavaVM=true|UseNativeVM=false|JavaVMBits=64|JavaMinVersion=17", false, L"nuv", false,
              {zorbit_17}},
    need_case{"NoNativeVm", "UseJavaVM=true|JavaVMBits=64|JavaMinVersion=17", false, L"nuv", false, {zorbit_17}},
    need_case{"NativeVmRunsInstead", "UseJavaVM=true|JavaMinVersion=17", true, L"nuv", false,
              {L"run C:\\Apps\\Zorbit\\nuvw.exe"}},
    need_case{"ProductName", "UseJavaVM=true|UseNativeVM=false|JavaMinVersion=17", false, L"Acme", false,
              {L"need Acme: Acme needs a Java runtime, version 17 or later. None was found on this computer."}},
    need_case{"OnlyBits", "UseJavaVM=true|UseNativeVM=false|JavaVMBits=32", false, L"", false,
              {L"need Zorbit: Zorbit needs a 32-bit Java runtime. None was found on this computer."}},
    need_case{"OnlyRuntimeDir", "UseJavaVM=true|UseNativeVM=false|JavaRuntimeDir=runtime|JavaMinVersion=12", false,
              L"", false, {L"need Zorbit: Zorbit needs a Java runtime, version 12 or later. None was found on this computer."}},
    need_case{"PageNo", "UseJavaVM=true|UseNativeVM=false|JavaMinVersion=17|JavaDownloadUrl=https://adoptium.net/", false,
              L"nuv", false,
              {L"need Zorbit: Zorbit needs a Java runtime, version 17 or later. None was found on this computer. "
               L"[https://adoptium.net/]"}},
    need_case{"PageYes", "UseJavaVM=true|UseNativeVM=false|JavaMinVersion=17|JavaDownloadUrl=https://adoptium.net/", false,
              L"nuv", true,
              {L"need Zorbit: Zorbit needs a Java runtime, version 17 or later. None was found on this computer. "
               L"[https://adoptium.net/]",
               L"open https://adoptium.net/"}},
    // Without the new keys the messages stay as they were.
    need_case{"OldNativeOff", "UseJavaVM=true|UseNativeVM=false", false, L"Acme", false,
              {L"error Program Launcher Error: Cannot find installed Java runtime."}},
    need_case{"OldNoVm", "UseJavaVM=true", false, L"Acme", false,
              {L"error Nuv Launcher Error: Cannot find Nuv VM Executable"}},
    // Java not asked for: the keys change nothing.
    need_case{"JavaNotAsked", "UseNativeVM=false|JavaMinVersion=17", false, L"Acme", false,
              {L"error Program Launcher Error: Cannot find installed Java runtime."}},
    need_case{"JavaNotAskedNoVm", "JavaMinVersion=17", false, L"Acme", false,
              {L"error Nuv Launcher Error: Cannot find Nuv VM Executable"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A runtime found but no nuv.jar: the older message, not the new one.
TEST(NeedMessage, RuntimeFoundButNoJarKeepsTheOldMessage)
{
    // Version 17 meets the limit and only its javaw.exe is placed, so the search succeeds and the
    // launch fails later. A box saying that no runtime was found would be untrue here.
    stand_in_system system;
    place(system, "zulu64 17", 0);
    const char* config = "UseJavaVM=true|UseNativeVM=false|JavaMinVersion=17";
    config_table table = parse_config(config, strlen(config));
    EXPECT_EQ(-1, launch_vm(L"a", w(launcher_path).c_str(), &table, system));
    EXPECT_EQ((std::vector<std::wstring>{L"error Program Launcher Error: Cannot find installed Java runtime."}),
              system.events);
}

}  // namespace
