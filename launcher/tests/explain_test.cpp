// nuv-tailor explain tells what a launcher copy will do, and the copy then
// does exactly that: the same VM, the same command line, the same message box
// and the same splash, for each route the launcher can take.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "search_fixture.h"
#include "splash_screen.h"

namespace {

const std::string tool = std::string("Z:") + NUV_TAILOR_EXE;

// broken puts plain text where javaw.exe belongs, so the file exists but cannot be started.
enum class java_kind { none, ready, broken };
enum class beside_kind { none, nuvw, broken_nuvw };

// The rows below fill this in by position and leave out trailing fields that have defaults. A new
// field therefore belongs at the end, with a default, or the values of existing rows shift.
struct agreement_case {
    const char* name;
    const char* copy;
    java_kind java;
    const char* jar;           // "launcher", "vm" or null: where nuv.jar lies
    const char* installed_vm;  // NuvFile10\DLL, "*" for the VM folder; null: none
    beside_kind beside;        // what lies beside the launcher
    bool vm_nuv;               // a nuv.exe in the VM folder
    bool app_file;             // Zorbit.nuv beside the launcher
    const wchar_t* user_text;
    const char* key_64 = nullptr;  // a 64-bit runtime registered under SOFTWARE\JavaSoft\<key_64>, 64-bit view
    bool bundled = false;          // a (32-bit) runtime in runtime\ beside the launcher
    const char* source = nullptr;  // where explain must say the Java runtime was found
    bool log_unwritable = false;   // NUV_LAUNCHER_LOG names a file in a folder that does not exist
};

// What explain printed: each topic's facts in order.
std::multimap<std::string, std::string> read_facts(const std::string& text)
{
    // A topic such as splash or native route can come several times. A multimap keeps entries with
    // equal keys in the order they were added, which the search for the last splash fact relies
    // on.
    std::multimap<std::string, std::string> facts;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t colon = line.find(": ");
        if (colon != std::string::npos)
            facts.emplace(line.substr(0, colon), line.substr(colon + 2));
    }
    return facts;
}

std::string fact(const std::multimap<std::string, std::string>& facts, const std::string& topic)
{
    // With a repeated topic find may return any of its entries, so this suits topics that come
    // once; repeated ones are walked with equal_range. An empty result stands for a topic that is
    // missing.
    auto found = facts.find(topic);
    return found == facts.end() ? std::string() : found->second;
}

class ExplainAgrees : public LauncherSearch, public ::testing::WithParamInterface<agreement_case> {
protected:
    void TearDown() override
    {
        // These belong to the test process and are inherited by what it starts, so left set they
        // would reach the launchers of later tests.
        SetEnvironmentVariableA("NUV_STANDIN_HOLD", nullptr);
        SetEnvironmentVariableA("NUV_LAUNCHER_LOG", nullptr);
        LauncherSearch::TearDown();
    }

    // An ASSERT that fails in here only leaves this function, so the caller must check
    // HasFatalFailure before it goes on.
    void set_up(const agreement_case& c)
    {
        install_launcher(c.copy);
        if (c.java != java_kind::none)
            install_java(java.path(), c.java == java_kind::ready);
        if (c.java == java_kind::broken) {
            ASSERT_TRUE(write_file(javaw, "not a program"));
        }
        if (c.jar) {
            ASSERT_TRUE(write_file((std::string(c.jar) == "vm" ? vm / "nuv.jar" : folder / "nuv.jar"), "jar"));
        }
        if (c.installed_vm) {
            std::string value = c.installed_vm;
            // Puts the VM folder in place of the first *, so "*\nuvw.exe" becomes a quoted full
            // path. Each value needs a *: without one find returns npos and replace throws.
            value.replace(value.find('*'), 1, vm.path());
            set_installed_vm(value);
        }
        if (c.beside == beside_kind::nuvw) {
            ASSERT_TRUE(install("vm_standin.exe", nuvw));
        } else if (c.beside == beside_kind::broken_nuvw) {
            ASSERT_TRUE(write_file(nuvw, "not a program"));
        }
        // Only nuv.exe is put there, although the value of the installed VM names nuvw.exe in that
        // folder.
        if (c.vm_nuv) {
            ASSERT_TRUE(install("vm_standin.exe", vm / "nuv.exe"));
        }
        if (c.app_file) {
            ASSERT_TRUE(write_file(folder / "Zorbit.nuv", "app"));
        }
        if (c.key_64)
            install_java_64(c.key_64, java_64.path());
        if (c.bundled) {
            ASSERT_TRUE(install("vm_standin.exe", folder / "runtime\\bin\\javaw.exe"));
        }
    }

    // nuv-tailor explain [--json] COPY USER_TEXT, its standard output; its
    // exit code in explain_code.
    std::string explain(const std::wstring& user_text, bool json = false)
    {
        // The paths are quoted because they may hold spaces. The user's text goes in as it is,
        // since the launcher later gets the very same characters.
        std::wstring line = L"\"" + wide(tool) + L"\" explain " + (json ? L"--json " : L"") + L"\"" + wide(launcher) +
                            L"\" " + user_text;
        // The last field makes the handle inheritable; together with the TRUE passed to
        // CreateProcessW it lets the child write into the file.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        // A file of its own each run: Wine's desktop process may hold the last one open.
        std::string log = folder / (json ? "explain-json.txt" : "explain.txt");
        HANDLE out = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function must
        // return a string. That is also why a failed start has its own return below.
        EXPECT_NE(INVALID_HANDLE_VALUE, out);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = out;
        si.hStdError = out;
        PROCESS_INFORMATION pi{};
        // CreateProcessW may write into the command line it is given, so it gets a writable copy
        // that ends in a zero.
        std::vector<wchar_t> buffer(line.begin(), line.end());
        buffer.push_back(0);
        std::wstring program = wide(tool);
        BOOL started = CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, nullptr, &si, &pi);
        // The child has its own inherited handle, so this one can go at once, whether or not the
        // start succeeded.
        CloseHandle(out);
        EXPECT_TRUE(started) << "cannot start nuv-tailor";
        if (!started)
            return "";
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 30000));
        // Neither of the codes the tests expect, 0 and 2, so a code that could not be fetched is
        // noticed.
        explain_code = 99;
        GetExitCodeProcess(pi.hProcess, &explain_code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        std::ifstream in(log, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Both names hold a space, so a path that loses its quotes on the way breaks the test.
    temp_folder vm{"nuv vm"};
    temp_folder java_64{"nuvjdk 64"};
    DWORD explain_code = 99;
};

// Escapes only quotes and backslashes, so C:\a becomes "C:\\a". Control characters pass unchanged;
// facts are single lines, so they bring no line breaks.
std::string json_text(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
        out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

// Text after prefix up to the first occurrence of end, or empty.
std::string between(const std::string& text, const std::string& prefix, const std::string& end)
{
    // rfind from position 0 can match only at the start, which makes this a test for the prefix.
    // If end does not occur, the whole rest is returned; the callers below pass a line break,
    // which no fact holds.
    if (text.rfind(prefix, 0) != 0)
        return "";
    size_t stop = text.find(end, prefix.size());
    return text.substr(prefix.size(), stop == std::string::npos ? std::string::npos : stop - prefix.size());
}

TEST_P(ExplainAgrees, WhatItSaysIsWhatTheCopyDoes)
{
    const agreement_case& c = GetParam();
    set_up(c);
    if (HasFatalFailure())
        return;
    std::string text = explain(c.user_text);
    auto facts = read_facts(text);
    std::string program = fact(facts, "start program");
    std::string title = fact(facts, "message box title");
    std::string splash;
    for (auto [at, end] = facts.equal_range("splash"); at != end; ++at)
        splash = at->second;  // the last splash fact is the outcome
    // Exactly one of the two must be there: a program to start or a message box.
    ASSERT_TRUE(program.empty() != title.empty()) << "explain names neither a start nor a message\n" << text;
    // For scripts: 0 when a VM would start, 2 for a message box.
    EXPECT_EQ(title.empty() ? 0u : 2u, explain_code) << text;

    // The JSON fields say what the facts say.
    std::string json = explain(c.user_text, true);
    // The fields below are written with bare line feeds, so the carriage returns have to go before
    // the search.
    json.erase(std::remove(json.begin(), json.end(), '\r'), json.end());
    EXPECT_EQ(explain_code, title.empty() ? 0u : 2u);
    std::string native, jar;
    for (auto [at, end] = facts.equal_range("native route"); at != end; ++at)
        if (at->second.rfind("chosen: ", 0) == 0)
            native = between(at->second, "chosen: ", "\n");
    for (auto [at, end] = facts.equal_range("java route"); at != end; ++at)
        if (at->second.rfind("ready: ", 0) == 0)
            jar = between(at->second, "ready: ", "\n");
    // Such a fact reads "ready: RUNTIME with JAR"; the 6 skips " with " and leaves the path of the
    // jar.
    jar = jar.empty() ? "" : jar.substr(jar.find(" with ") + 6);
    // The native route may name a VM even when Java is what starts, so only a start program equal
    // to that VM makes the route native.
    bool native_started = !program.empty() && program == native;
    std::string route = !title.empty() ? "message_box" : native_started ? "native" : "java";
    // Most pieces begin with a line break and two spaces, which ties them to the outermost level,
    // and run up to the comma, so a longer value does not match. A copy that has a CONFIG must use
    // known keys only, or the list of unknown keys is not empty.
    std::vector<std::string> fields = {
        "{\n  \"route\": \"" + route + "\",\n",
        "\n  \"native_vm\": " + (native.empty() ? "null" : json_text(native)) + ",\n",
        "\n  \"jar\": " + (jar.empty() ? std::string("null") : json_text(jar)) + ",\n",
        std::string("\"shown\": ") + (splash.rfind("shown:", 0) == 0 ? "true" : "false"),
        fact(facts, "config") == "none" ? "\n  \"config\": null,\n" : "\"unknown_keys\": []},\n",
    };
    if (title.empty()) {
        fields.push_back("\n  \"program\": " + json_text(program) + ",\n  \"command_line\": " +
                         json_text(fact(facts, "start command line")) + ",\n");
        fields.push_back("\n  \"message_box\": null,\n");
    } else {
        fields.push_back("\n  \"program\": null,\n  \"command_line\": null,\n");
        fields.push_back("\n  \"message_box\": {\"title\": " + json_text(title) + ", \"text\": " +
                         json_text(fact(facts, "message box text")) + "},\n");
    }
    // A source is given only for cases in which the runtime found is also the program started. The
    // piece stops before the number of bits, which is not compared here.
    if (c.source)
        fields.push_back("\n  \"java_runtime\": {\"program\": " + json_text(program) + ", \"source\": " +
                         json_text(c.source) + ", \"bits\": ");
    for (const auto& f : fields)
        EXPECT_NE(std::string::npos, json.find(f)) << f << "\nin\n" << json;
    std::string runtime = fact(facts, "java runtime");
    if (c.source) {
        EXPECT_EQ(0u, runtime.rfind(program + " from " + c.source + ", ", 0)) << text;
    }
    // A 32-bit runtime taken comes with the warning, and only then.
    EXPECT_EQ(runtime.find(", a 32-bit program") != std::string::npos, facts.count("warning") == 1) << text;

    // The stand-in VM waits while the test looks for the splash.
    std::string hold_name = "nuv_explain_hold_" + std::to_string(GetCurrentProcessId());
    // A manual-reset event, not yet set: once set it stays so, however many wait for it. It must
    // exist, and its name be in the environment, before the launcher starts, because the VM
    // inherits the name through it.
    HANDLE hold = CreateEventA(nullptr, TRUE, FALSE, hold_name.c_str());
    SetEnvironmentVariableA("NUV_STANDIN_HOLD", hold_name.c_str());
    // A code other than 0, so a launcher that does not hand on the VM's exit code fails the check
    // at the end.
    set_vm_exit_code(6);
    child_process child;
    ASSERT_TRUE(child.start(launcher, L"\"" + wide(launcher) + L"\" " + c.user_text));
    DWORD code = 0;
    if (!title.empty()) {
        HWND box = find_message_box(child.id(), 15000);
        ASSERT_NE(nullptr, box) << "explain foretold a message box\n" << text;
        EXPECT_EQ(title, window_text(box));
        EXPECT_EQ(fact(facts, "message box text"), message_box_text(box));
        EXPECT_EQ("-1", fact(facts, "exit code"));
        press_ok(box);
        ASSERT_TRUE(child.wait(15000, &code));
        // The same value as the -1 that explain prints, seen as an unsigned DWORD.
        EXPECT_EQ(0xFFFFFFFFu, code);
    } else {
        // The stand-in's log appears before it is written: read until it holds the line.
        vm_record record;
        // The difference of two unsigned tick counts stays right when GetTickCount wraps around,
        // so the limit of 20 seconds holds then too.
        for (DWORD start = GetTickCount(); GetTickCount() - start < 20000 && record.command_line.empty(); Sleep(20))
            record = read_vm_record(program);
        ASSERT_TRUE(record.found) << program << " did not start\n" << text;
        EXPECT_EQ(fact(facts, "start command line"), record.command_line);
        // The splash comes up before the VM starts.
        bool shown = FindWindowA("NUV_SPLASH", nullptr) != nullptr;
        EXPECT_EQ(splash.rfind("shown:", 0) == 0, shown) << splash;
        SetEvent(hold);
        ASSERT_TRUE(child.wait(20000, &code));
        EXPECT_EQ(6u, code);
    }
    // On the message box route this is the first time the event is set; after a VM has run it
    // changes nothing.
    SetEvent(hold);
    CloseHandle(hold);
}

constexpr java_kind no_java = java_kind::none, java_ready = java_kind::ready, java_broken = java_kind::broken;
constexpr beside_kind none = beside_kind::none, nuvw = beside_kind::nuvw, broken = beside_kind::broken_nuvw;
// Compared word for word with explain's text and, through json_text, with its JSON, so the
// registry view in brackets counts too.
const char jdk_64[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\JDK (64-bit view)";
const char old_key[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Runtime Environment (32-bit view)";

// The names become test names, so they must be unique and made of letters and digits. Some rows
// matter as pairs: OldKeyFirstEvenIf32Bit and Bits64PassesOverThe32BitRuntime register the same
// two runtimes and differ in the launcher copy, and the source shows that the first takes the old
// key and the second the 64-bit JDK.
INSTANTIATE_TEST_SUITE_P(Routes, ExplainAgrees, ::testing::Values(
    agreement_case{"JavaWithOptions", "tl_java.exe", java_ready, "launcher", nullptr, nuvw, false, false, L"-+ -v -- a"},
    agreement_case{"JavaParametersAndApplicationFile", "tl_java_params.exe", java_ready, "launcher", nullptr, none,
                   false, true, L""},
    agreement_case{"JarOfTheInstalledVm", "tl_java.exe", java_ready, "vm", "\"*\\nuvw.exe\"", none, false, false,
                   L"a \"b c\""},
    agreement_case{"CapitalTrueTakesTheNativeVm", "tl_java_capital.exe", java_ready, "launcher", nullptr, nuvw,
                   false, false, L"a"},
    agreement_case{"NoJarTakesTheNativeVm", "tl_java.exe", java_ready, nullptr, nullptr, nuvw, false, false, L"a"},
    agreement_case{"JavaThatCannotStart", "tl_java.exe", java_broken, "launcher", nullptr, nuvw, false, false, L"a"},
    agreement_case{"InstalledVmDerived", "tl_zorbit.exe", no_java, nullptr, "\"*\\nuvw.exe\"", none, true, false,
                   L"a"},
    agreement_case{"NoJavaRuntime", "tl_java_only.exe", no_java, "launcher", nullptr, none, false, false, L"a"},
    agreement_case{"JavaNotChosen", "tl_native_off.exe", java_ready, "launcher", nullptr, none, false, false, L"a"},
    agreement_case{"NoVm", "tl_zorbit.exe", no_java, nullptr, nullptr, none, false, false, L"a"},
    agreement_case{"InstalledVmMissing", "tl_zorbit.exe", no_java, nullptr, "\"*\\missing\\nuvw.exe\"", none, false,
                   false, L"a"},
    agreement_case{"VmCannotRun", "tl_zorbit.exe", no_java, nullptr, nullptr, broken, false, false, L"a"},
    agreement_case{"SplashShown", "tl_splash.exe", no_java, nullptr, nullptr, nuvw, false, false, L""},
    agreement_case{"SplashRefused", "tl_splash_refused.exe", no_java, nullptr, nullptr, nuvw, false, false, L""},
    // Runtimes registered today, and one the application ships.
    agreement_case{"Jdk64BitViewOnly", "tl_java.exe", no_java, "launcher", nullptr, nuvw, false, false, L"a", "JDK",
                   false, jdk_64},
    agreement_case{"Jre64BitViewOnly", "tl_java.exe", no_java, "launcher", nullptr, none, false, false, L"a", "JRE",
                   false, "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\JRE (64-bit view)"},
    agreement_case{"OldKeyFirstEvenIf32Bit", "tl_java.exe", java_ready, "launcher", nullptr, none, false, false, L"a",
                   "JDK", false, old_key},
    agreement_case{"Bits64PassesOverThe32BitRuntime", "tl_java_bits64.exe", java_ready, "launcher", nullptr, none,
                   false, false, L"a", "JDK", false, jdk_64},
    agreement_case{"Bits64FindsNone", "tl_java_bits64.exe", java_ready, "launcher", nullptr, nuvw, false, false, L"a"},
    agreement_case{"BundledRuntimeBeforeTheRegistry", "tl_java_bundled.exe", java_ready, "launcher", nullptr, none,
                   false, false, L"a", "JDK", true, "JavaRuntimeDir"},
    agreement_case{"BundledRuntimeMissing", "tl_java_bundled.exe", java_ready, "launcher", nullptr, none, false,
                   false, L"a", nullptr, false, old_key}),
    [](const auto& info) { return std::string(info.param.name); });

// The launcher's log holds the facts explain tells, then what it did.
class LauncherLog : public ExplainAgrees {};

// Unlike read_facts this keeps each line, blank ones included, and their order, so two outputs can
// be compared as a whole.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A file that cannot be opened gives an empty text, so a missing log shows up as a difference from
// explain's lines.
std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_P(LauncherLog, TellsWhatExplainTells)
{
    const agreement_case& c = GetParam();
    set_up(c);
    if (HasFatalFailure())
        return;
    std::string text = explain(c.user_text);
    std::vector<std::string> told = lines_of(text);
    ASSERT_FALSE(told.empty());
    ASSERT_EQ(0u, told.back().rfind("exit code: ", 0)) << text;
    // The exit code of a VM is known only once it has run, so explain's last line is set aside and
    // the real code is added before the final comparison.
    told.pop_back();
    auto facts = read_facts(text);
    std::string title = fact(facts, "message box title");
    if (c.source) {
        EXPECT_EQ(0u, fact(facts, "java runtime").rfind(fact(facts, "start program") + " from " + c.source + ", ", 0))
            << text;
    }

    std::string log = c.log_unwritable ? folder / "no such folder\\launch.txt" : folder / "launch log.txt";
    // Set after explain has run, so what the log holds comes from the launcher alone.
    SetEnvironmentVariableA("NUV_LAUNCHER_LOG", log.c_str());
    set_vm_exit_code(6);
    child_process child;
    ASSERT_TRUE(child.start(launcher, L"\"" + wide(launcher) + L"\" " + c.user_text));
    DWORD code = 0;
    if (!title.empty()) {
        HWND box = find_message_box(child.id(), 15000);
        ASSERT_NE(nullptr, box) << "explain foretold a message box\n" << text;
        // Written before the box is shown: the user need not press OK.
        std::vector<std::string> before = lines_of(file_text(log));
        // told has no exit code line at this point, and the log must not have one either while the
        // box is still open.
        EXPECT_EQ(told, before);
        press_ok(box);
        ASSERT_TRUE(child.wait(15000, &code));
        EXPECT_EQ(0xFFFFFFFFu, code);
    } else {
        ASSERT_TRUE(child.wait(20000, &code));
        EXPECT_EQ(6u, code);
        // The launcher has already returned the VM's exit code, so the VM has ended and its record
        // is complete; no polling is needed here.
        vm_record record = read_vm_record(fact(facts, "start program"));
        EXPECT_EQ(fact(facts, "start command line"), record.command_line);
    }
    if (c.log_unwritable) {
        // The launcher must run as usual and not create the missing folder, which leaves no log to
        // compare.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(log.c_str()));
        return;
    }
    // The cast to int turns 0xFFFFFFFF into the -1 the log shows for a message box.
    told.push_back("exit code: " + std::to_string(int(code)));
    EXPECT_EQ(told, lines_of(file_text(log))) << "explain said:\n" << text;
}

// log_unwritable is the last field, so the row that sets it has to spell out the key, the bundled
// flag and the source before it.
INSTANTIATE_TEST_SUITE_P(Runs, LauncherLog, ::testing::Values(
    agreement_case{"StartedVm", "tl_java_bits64.exe", java_ready, "launcher", nullptr, none, false, false,
                   L"-+ -v -- a \"b c\"", "JDK", false, jdk_64},
    agreement_case{"StartedVmAfterAJavaThatCannotStart", "tl_java.exe", java_broken, "launcher", nullptr, nuvw,
                   false, false, L"a"},
    agreement_case{"MessageBox", "tl_java_only.exe", no_java, "launcher", nullptr, none, false, false, L"a"},
    agreement_case{"UnwritableLogChangesNothing", "tl_java.exe", java_ready, "launcher", nullptr, none, false, false,
                   L"a", nullptr, false, old_key, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
