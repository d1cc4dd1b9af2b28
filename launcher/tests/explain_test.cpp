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

// NUV_TAILOR_EXE must be an absolute path without a drive letter, since Z: is put straight before
// it.
const std::string tool = std::string("Z:") + NUV_TAILOR_EXE;

// A broken runtime is one whose javaw file exists but holds plain text, so it can be found and yet
// fails to start. That differs from none, where there is nothing to find.
enum class java_kind { none, ready, broken };
// The same distinction for the native VM: broken_nuvw puts a text file where nuvw should be, which
// leads to another outcome than an absent file.
enum class beside_kind { none, nuvw, broken_nuvw };

// One row describes a whole machine state plus the user's arguments. The rows are aggregates
// filled in by position, so a new member belongs at the end with a default value. Inserted
// earlier, it would shift the values of the rows below.
struct agreement_case {
    const char* name;
    const char* copy;
    java_kind java;
    const char* jar;           // "launcher", "vm" or null: where nuv.jar lies
    // The text must contain a '*', because set_up replaces the first one without checking that it
    // is there.
    const char* installed_vm;  // NuvFile10\DLL, "*" for the VM folder; null: none
    beside_kind beside;        // what lies beside the launcher
    bool vm_nuv;               // a nuv.exe in the VM folder
    bool app_file;             // Zorbit.nuv beside the launcher
    // Passed on raw, with its own quotes, both to explain and to the launcher, so that the two
    // command lines can be compared exactly.
    const wchar_t* user_text;
    const char* key_64 = nullptr;  // a 64-bit runtime registered under SOFTWARE\JavaSoft\<key_64>, 64-bit view
    bool bundled = false;          // a (32-bit) runtime in runtime\ beside the launcher
    const char* source = nullptr;  // where explain must say the Java runtime was found
    // Read by the LauncherLog test alone; the agreement test sets no log.
    bool log_unwritable = false;   // NUV_LAUNCHER_LOG names a file in a folder that does not exist
};

// What explain printed: each topic's facts in order.
std::multimap<std::string, std::string> read_facts(const std::string& text)
{
    // A multimap keeps entries with equal keys in the order they were inserted. The agreement test
    // relies on this when it takes the last splash fact as the outcome.
    std::multimap<std::string, std::string> facts;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline splits at the line feed alone, so the carriage return of a Windows line ending
        // would otherwise stay at the end of the value and spoil exact comparisons.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t colon = line.find(": ");
        if (colon != std::string::npos)
            facts.emplace(line.substr(0, colon), line.substr(colon + 2));
    }
    return facts;
}

// Use this for topics printed once. With several entries for a topic, find may return any one of
// them, which is why splash, route and warning facts are walked with equal_range instead. An
// absent topic gives an empty string, and the tests read that as "not said".
std::string fact(const std::multimap<std::string, std::string>& facts, const std::string& topic)
{
    auto found = facts.find(topic);
    return found == facts.end() ? std::string() : found->second;
}

// Puts a machine state together from an agreement_case and runs nuv-tailor against the launcher
// copy. The two derived fixtures reuse the helpers. ExplainInstall is used with TEST_F, so it has
// no parameter and its test must not call GetParam.
class ExplainAgrees : public LauncherSearch, public ::testing::WithParamInterface<agreement_case> {
protected:
    void TearDown() override
    {
        SetEnvironmentVariableA("NUV_STANDIN_HOLD", nullptr);
        SetEnvironmentVariableA("NUV_LAUNCHER_LOG", nullptr);
        LauncherSearch::TearDown();
    }

    // Called by the tests with their row; it is not the SetUp that gtest runs by itself. A failed
    // ASSERT returns from this function alone, so the caller has to check HasFatalFailure before
    // it goes on.
    void set_up(const agreement_case& c)
    {
        install_launcher(c.copy);
        if (c.java != java_kind::none)
            install_java(java.path(), c.java == java_kind::ready);
        // This comes after install_java so that the text written here is what remains at the javaw
        // path.
        if (c.java == java_kind::broken) {
            ASSERT_TRUE(write_file(javaw, "not a program"));
        }
        // The value "vm" puts the jar in the VM folder; any other non-null value puts it beside
        // the launcher.
        if (c.jar) {
            ASSERT_TRUE(write_file((std::string(c.jar) == "vm" ? vm / "nuv.jar" : folder / "nuv.jar"), "jar"));
        }
        if (c.installed_vm) {
            std::string value = c.installed_vm;
            // Quotes in the row are kept: "*\nuvw.exe" with its quotes becomes the quoted full
            // path in the VM folder. Registering the value creates no file there, so a row may
            // name a VM that does not exist.
            value.replace(value.find('*'), 1, vm.path());
            set_installed_vm(value);
        }
        if (c.beside == beside_kind::nuvw) {
            ASSERT_TRUE(install("vm_standin.exe", nuvw));
        } else if (c.beside == beside_kind::broken_nuvw) {
            ASSERT_TRUE(write_file(nuvw, "not a program"));
        }
        // In InstalledVmDerived the registered value names nuvw.exe, but nuv.exe is the one file
        // present in that folder. The launcher therefore has to get from one name to the other.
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
        // The copy's path is quoted here and the user text is appended as it stands. The JSON run
        // writes to a file of its own, so both outputs of a test remain in the folder.
        return run_tool(L"explain " + std::wstring(json ? L"--json " : L"") + L"\"" + wide(launcher) + L"\" " + user_text,
                        json ? "explain-json.txt" : "explain.txt");
    }

    // nuv-tailor ARGUMENTS, its standard output; its exit code in explain_code.
    std::string run_tool(const std::wstring& arguments, const std::string& log_name)
    {
        // By Windows convention the command line starts with the program's own name, quoted here
        // in case its path contains spaces.
        std::wstring line = L"\"" + wide(tool) + L"\" " + arguments;
        std::string log = folder / log_name;
        tool_run run = run_to_file(wide(tool), line, log, CREATE_NO_WINDOW);
        // Each call overwrites the code of the run before, so a test has to check explain_code
        // before it runs the tool again.
        explain_code = run.exit_code;
        // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and
        // cannot be used in a function that returns a string.
        EXPECT_TRUE(run.started) << "cannot start nuv-tailor";
        EXPECT_TRUE(run.ended) << "nuv-tailor still running after 30 s";
        // If the tool did not start, the result is empty, and the caller's checks on the text fail
        // as well.
        return run.started ? file_bytes(log) : "";
    }

    temp_folder vm{"nuv vm"};
    temp_folder java_64{"nuvjdk 64"};
    // Starts at a value that differs from the codes the tests expect, 0, 2 and 3.
    DWORD explain_code = 99;
};

// Builds the JSON form of a string to search for, quotes included: C:\a becomes "C:\\a". Quotes
// and backslashes are the characters it escapes, so the text passed in must hold no line breaks or
// other control characters.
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
    // Searching backwards from position 0 can match at the start alone, which makes this a plain
    // "starts with" test.
    if (text.rfind(prefix, 0) != 0)
        return "";
    // When end does not occur, the whole rest is returned. The callers below depend on this: they
    // pass a line feed as end, and the facts are single lines that contain none.
    size_t stop = text.find(end, prefix.size());
    return text.substr(prefix.size(), stop == std::string::npos ? std::string::npos : stop - prefix.size());
}

TEST_P(ExplainAgrees, WhatItSaysIsWhatTheCopyDoes)
{
    const agreement_case& c = GetParam();
    set_up(c);
    // A setup that stopped halfway would give a different machine state, and the failures after it
    // would mislead.
    if (HasFatalFailure())
        return;
    std::string text = explain(c.user_text);
    auto facts = read_facts(text);
    std::string program = fact(facts, "start program");
    std::string title = fact(facts, "message box title");
    std::string splash;
    for (auto [at, end] = facts.equal_range("splash"); at != end; ++at)
        splash = at->second;  // the last splash fact is the outcome
    // Comparing the two booleans is an exclusive or: the test stops if explain names both a start
    // and a message box, or neither.
    ASSERT_TRUE(program.empty() != title.empty()) << "explain names neither a start nor a message\n" << text;
    // For scripts: 0 when a VM would start, 3 when it would but a warning
    // applies (a file it needs missing, a 32-bit runtime), 2 for a message box.
    const DWORD expected_code = !title.empty() ? 2u : facts.count("warning") ? 3u : 0u;
    EXPECT_EQ(expected_code, explain_code) << text;

    // The JSON fields say what the facts say.
    std::string json = explain(c.user_text, true);
    // The fragments searched for below contain bare line feeds, so the carriage returns have to go
    // first.
    json.erase(std::remove(json.begin(), json.end(), '\r'), json.end());
    EXPECT_EQ(expected_code, explain_code);
    // Taken from the route facts rather than from the start facts, so that the JSON can be checked
    // even where a route was ready but the other one was started.
    std::string native, jar;
    for (auto [at, end] = facts.equal_range("native route"); at != end; ++at)
        if (at->second.rfind("chosen: ", 0) == 0)
            native = between(at->second, "chosen: ", "\n");
    for (auto [at, end] = facts.equal_range("java route"); at != end; ++at)
        if (at->second.rfind("ready: ", 0) == 0)
            jar = between(at->second, "ready: ", "\n");
    // A ready Java route reads "PROGRAM with JAR", and the 6 skips " with " including both spaces.
    // From "ready: C:\j\javaw.exe with C:\a\nuv.jar" the jar becomes C:\a\nuv.jar.
    jar = jar.empty() ? "" : jar.substr(jar.find(" with ") + 6);
    // A native VM can be chosen and still not be the program that starts, so the start program
    // decides which route was taken.
    bool native_started = !program.empty() && program == native;
    std::string route = !title.empty() ? "message_box" : native_started ? "native" : "java";
    // These are literal pieces of the output, with indentation and line breaks. They fix the
    // layout and the order of neighbouring keys as well as the values, so a change to the JSON
    // format shows up here.
    std::vector<std::string> fields = {
        "{\n  \"route\": \"" + route + "\",\n",
        "\n  \"native_vm\": " + (native.empty() ? "null" : json_text(native)) + ",\n",
        "\n  \"jar\": " + (jar.empty() ? std::string("null") : json_text(jar)) + ",\n",
        std::string("\"shown\": ") + (splash.rfind("shown:", 0) == 0 ? "true" : "false"),
        fact(facts, "config") == "none" ? "\n  \"config\": null,\n" : "\"unknown_keys\": []},\n",
    };
    // The launcher's exit code: the VM's own (null) after a start, -1 after a box.
    EXPECT_EQ(title.empty() ? std::string::npos : json.find("\"exit_code\": -1,"), json.find("\"exit_code\": -1,"));
    // The opposite must be absent too: a start may not claim the launcher's own -1, and a message
    // box may not come with a start object.
    EXPECT_EQ(std::string::npos, json.find(title.empty() ? "\"exit_code\": -1" : "\"start\":")) << json;
    if (title.empty()) {
        // The program and command line are expected twice: at the top level, and again inside the
        // start object pushed below.
        fields.push_back("\n  \"program\": " + json_text(program) + ",\n  \"command_line\": " +
                         json_text(fact(facts, "start command line")) + ",\n");
        fields.push_back("\n  \"message_box\": null,\n");
        fields.push_back("\n  \"start\": {\"program\": " + json_text(program) + ", \"command_line\": " +
                         json_text(fact(facts, "start command line")) + "},\n  \"exit_code\": null,\n");
    } else {
        fields.push_back("\n  \"exit_code\": -1,\n");
        fields.push_back("\n  \"program\": null,\n  \"command_line\": null,\n");
        fields.push_back("\n  \"message_box\": {\"title\": " + json_text(title) + ", \"text\": " +
                         json_text(fact(facts, "message box text")) + "},\n");
    }
    // A row with a source expects Java to be what starts, so the start program is also the
    // runtime's program. The fragment ends before the number of bits, since that differs between
    // rows.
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
    size_t runtime_warnings = 0;
    // Adding a bool counts 1 for each warning that contains the phrase. The count is subtracted
    // further down so that the remaining warnings can be checked by themselves.
    for (auto [at, end] = facts.equal_range("warning"); at != end; ++at)
        runtime_warnings += at->second.find(" is a 32-bit program") != std::string::npos;
    EXPECT_EQ(runtime.find(", a 32-bit program") != std::string::npos, runtime_warnings == 1) << text;
    // The launch line's Zorbit.nuv: listed on a start, warned of when missing;
    // a runtime found without nuv.jar, the native VM started instead: warned of.
    bool java_without_jar = runtime.find(" from ") != std::string::npos && jar.empty() && native_started;
    // Checked for starts alone. For example, without Zorbit.nuv, and with the native VM started in
    // place of a found runtime that has no jar, the expected count is 1 + 1 = 2, whatever the
    // runtime's bits.
    if (title.empty())
        EXPECT_EQ((c.app_file ? 0u : 1u) + (java_without_jar ? 1u : 0u), facts.count("warning") - runtime_warnings)
            << text;

    // The stand-in VM waits while the test looks for the splash.
    std::string hold_name = "nuv_explain_hold_" + std::to_string(GetCurrentProcessId());
    HANDLE hold = CreateEventA(nullptr, TRUE, FALSE, hold_name.c_str());
    // Must be set before the launcher starts, because a process receives its environment when it
    // is created.
    SetEnvironmentVariableA("NUV_STANDIN_HOLD", hold_name.c_str());
    // A number other than 0, so that the check at the end shows the VM's own exit code coming back
    // through the launcher.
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
        // -1 as the unsigned 32-bit exit code Windows reports.
        EXPECT_EQ(0xFFFFFFFFu, code);
    } else {
        // The stand-in's log appears before it is written: read until it holds the line.
        vm_record record;
        // Polls every 20 ms for up to 20 seconds. Subtracting the unsigned tick counts stays right
        // even if the counter wraps around to 0 in between.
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
    // In the message box branch this is the first signal; after a start the event is already set
    // and this changes nothing.
    SetEvent(hold);
    CloseHandle(hold);
}

// Short names that keep the table rows readable. In the fixtures nuvw is a path, while here it is
// the enum value.
constexpr java_kind no_java = java_kind::none, java_ready = java_kind::ready, java_broken = java_kind::broken;
constexpr beside_kind none = beside_kind::none, nuvw = beside_kind::nuvw, broken = beside_kind::broken_nuvw;
// Windows keeps separate 32-bit and 64-bit views of HKEY_LOCAL_MACHINE\SOFTWARE, so the source has
// to name the view as well as the key. Both strings must match explain's wording exactly.
const char jdk_64[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\JDK (64-bit view)";
const char old_key[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Runtime Environment (32-bit view)";

// Neighbouring rows differ in few points, so that a failure shows which point matters.
// OldKeyFirstEvenIf32Bit and Bits64PassesOverThe32BitRuntime have the same runtimes, but the first
// copy must take the one under the old key and the second the 64-bit JDK. A row without a source
// leaves the place of the runtime unchecked. The row's name becomes part of the test name, so it
// must be unique and made of letters, digits and underscores.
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

// explain looks at what the start depends on besides the VM: the files the
// launch line names, nuv.jar and the class path's folders; a VM that would
// start with one of them missing, or beside a folder of a renamed copy, is
// exit code 3 with a warning.
class ExplainInstall : public ExplainAgrees {};

// For each row this fills a new folder, has nuv-tailor write a copy there with the row's launch
// line, and reads what explain says about it. The copy is never started: the subject is explain's
// view of the files around it.
TEST_F(ExplainInstall, ABrokenInstallIsExitCodeThreeWithAWarning)
{
    struct row {
        const char* name;
        const char* launch_line;
        // Made in the order listed, one level at a time, so a folder has to come before the files
        // inside it.
        std::vector<const char*> files;  // made in the copy's folder ("x\\" a folder)
        DWORD code;
        // Compared as whole lines. An empty list means that just the exit code and the absence of
        // warnings are checked.
        std::vector<std::string> facts;  // each a line explain prints ("@" the copy's folder)
        bool jar = true;                 // nuv.jar beside the copy
    };
    // The row's name goes into the names of the output files. In another_application the folder
    // Acme-lib has its own Acme.exe beside it, so it does not point to a renamed copy, and the
    // code is 0 where renamed_copy gives 3.
    const row rows[] = {
        {"ready", "Zorbit.nuv", {"Zorbit.nuv", "Zorbit-lib\\"}, 0,
         {"needed file: Zorbit.nuv: present, @\\Zorbit.nuv", "needed file: nuv.jar: present, @\\nuv.jar",
          "class path folder: @\\lib: missing", "class path folder: @\\Zorbit-lib: present"}},
        {"no_app_file", "Zorbit.nuv", {"lib\\"}, 3,
         {"needed file: Zorbit.nuv: missing (looked for @\\Zorbit.nuv, @\\lib\\Zorbit.nuv, @\\Zorbit-lib\\Zorbit.nuv)",
          "warning: the launch line names Zorbit.nuv, which is missing: the application would not find it; install "
          "it as @\\Zorbit.nuv (or in a class path folder), or tailor the copy with the launch line it needs",
          "class path folder: @\\lib: present", "class path folder: @\\Zorbit-lib: missing"}},
        {"jar_missing", "Zorbit.nuv \"Extra App.jar\" -v", {"Zorbit.nuv"}, 3,
         {"needed file: Extra App.jar: missing (looked for @\\Extra App.jar, @\\lib\\Extra App.jar, "
          "@\\Zorbit-lib\\Extra App.jar)"}},
        {"jar_in_own_lib", "Zorbit.nuv Extra.JAR", {"Zorbit.nuv", "Zorbit-lib\\", "Zorbit-lib\\Extra.JAR"}, 0,
         {"needed file: Extra.JAR: present, @\\Zorbit-lib\\Extra.JAR"}},
        {"renamed_copy", "Zorbit.nuv", {"Zorbit.nuv", "Acme-lib\\"}, 3,
         {"warning: @\\Acme-lib is beside the copy, but the copy's class path reads @\\Zorbit-lib\\* (the copy's "
          "name plus -lib): a renamed copy? Rename the folder to Zorbit-lib, or the copy back to Acme.exe"}},
        {"another_application", "Zorbit.nuv", {"Zorbit.nuv", "Acme-lib\\", "Acme.exe"}, 0, {}},
        // Java asked for and found, no nuv.jar: the native VM instead, warned of.
        {"no_jar_native_instead", "Zorbit.nuv", {"Zorbit.nuv", "nuvw.exe"}, 3,
         {"needed file: nuv.jar: missing (looked for @\\nuv.jar)",
          "warning: a Java runtime was found but no nuv.jar beside the copy, so the native VM starts instead of "
          "Java: install the framework's nuv.jar as @\\nuv.jar"},
         false},
    };
    // A 64-bit runtime: a 32-bit one is warned of.
    install_java_64("JDK", java_64.path());
    // The folder lasts for one pass of the loop, so files of one row cannot be found by the next.
    for (const auto& r : rows) {
        temp_folder app{"nuv app"};
        // The name matters: explain looks for a class path folder named after the copy, here
        // Zorbit-lib.
        std::string copy = app / "Zorbit.exe";
        if (r.jar)
            ASSERT_TRUE(write_file(app / "nuv.jar", "jar"));
        for (const char* f : r.files) {
            std::string name = f;
            // The VM has to be a program that can run. The other files hold only placeholder text,
            // even Acme.exe, because the rows need no more than their presence.
            if (name == "nuvw.exe")
                ASSERT_TRUE(install("vm_standin.exe", app / name));
            else if (name.back() == '\\')
                ASSERT_TRUE(CreateDirectoryA((app / name.substr(0, name.size() - 1)).c_str(), nullptr)) << name;
            else
                ASSERT_TRUE(write_file(app / name, "file")) << name;
        }
        std::wstring line;
        // Puts a backslash before each quote, so that the whole launch line arrives as one
        // argument: Zorbit.nuv "Extra App.jar" -v keeps its inner quotes. Backslashes are not
        // doubled, so a launch line in the table should not have one just before a quote or at its
        // end.
        for (wchar_t ch : wide(r.launch_line))
            line += ch == L'"' ? std::wstring(L"\\\"") : std::wstring(1, ch);
        std::string wrote = run_tool(L"write \"" + wide(built_file("tl_java_bits64.exe")) + L"\" \"" + wide(copy) +
                                         L"\" --launch-line \"" + line + L"\"",
                                     std::string("write-") + r.name + ".txt");
        // At this point explain_code is the exit code of the write command; the explain run below
        // replaces it.
        ASSERT_EQ(0u, explain_code) << r.name << "\n" << wrote;
        std::string text = run_tool(L"explain \"" + wide(copy) + L"\"", std::string("explain-") + r.name + ".txt");
        EXPECT_EQ(r.code, explain_code) << r.name << "\n" << text;
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        for (std::string f : r.facts) {
            // Repeats until no '@' is left, which requires that the folder's path has none itself,
            // or the loop would not end.
            for (size_t at; (at = f.find('@')) != std::string::npos;)
                f.replace(at, 1, app.path());
            // The line feeds on both sides force a match of the complete line, so a longer line
            // that merely contains the fact does not pass. The fact therefore cannot be the first
            // line of the output.
            EXPECT_NE(std::string::npos, text.find("\n" + f + "\n")) << r.name << ": " << f << "\nin\n" << text;
        }
        // Works in both directions: code 3 needs a warning line, and code 0 must have none.
        EXPECT_EQ(r.code == 3, text.find("\nwarning: ") != std::string::npos) << r.name << "\n" << text;
        std::string json = run_tool(L"explain --json \"" + wide(copy) + L"\"", std::string("json-") + r.name + ".txt");
        EXPECT_EQ(r.code, explain_code) << r.name;
        // The top level's warnings, not the options file's own.
        EXPECT_EQ(r.code == 3, json.find("\n  \"warnings\": []") == std::string::npos) << r.name << "\n" << json;
        // In each of these rows a VM would start, so the launcher's own exit code is not known
        // beforehand.
        EXPECT_NE(std::string::npos, json.find("\"exit_code\": null")) << json;
    }
}

// The launcher's log holds the facts explain tells, then what it did.
class LauncherLog : public ExplainAgrees {};

// Unlike read_facts, this keeps blank lines and the order of all lines, because the log is
// compared as a complete sequence.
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

// A file that cannot be opened gives an empty string, so a log that was not written shows up as a
// difference from the expected lines.
std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes explain's output without the lines that are explain's own, then starts the copy with
// logging on and expects the same lines in the same order. The exit code line is handled
// separately, because it is known only when the launcher ends.
TEST_P(LauncherLog, TellsWhatExplainTells)
{
    const agreement_case& c = GetParam();
    set_up(c);
    if (HasFatalFailure())
        return;
    std::string text = explain(c.user_text);
    std::vector<std::string> told;
    // The install's facts are explain's own: the launcher does not look.
    for (const auto& line : lines_of(text))
        if (line.rfind("needed file: ", 0) != 0 && line.rfind("class path folder: ", 0) != 0 &&
            line.rfind("warning: the launch line names ", 0) != 0 &&
            line.rfind("warning: a Java runtime was found but no nuv.jar", 0) != 0)
            told.push_back(line);
    ASSERT_FALSE(told.empty());
    ASSERT_EQ(0u, told.back().rfind("exit code: ", 0)) << text;
    // For a start, explain cannot give the VM's exit code. The foretold line is removed here, and
    // one with the real code is added after the run.
    told.pop_back();
    auto facts = read_facts(text);
    std::string title = fact(facts, "message box title");
    if (c.source) {
        EXPECT_EQ(0u, fact(facts, "java runtime").rfind(fact(facts, "start program") + " from " + c.source + ", ", 0))
            << text;
    }

    std::string log = c.log_unwritable ? folder / "no such folder\\launch.txt" : folder / "launch log.txt";
    // Set after explain has run and before the launcher starts, so the launcher inherits it and
    // explain's output was made without it.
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
        // The box is still open, so the log must already hold the facts but no exit code line yet.
        EXPECT_EQ(told, before);
        press_ok(box);
        ASSERT_TRUE(child.wait(15000, &code));
        EXPECT_EQ(0xFFFFFFFFu, code);
    } else {
        ASSERT_TRUE(child.wait(20000, &code));
        EXPECT_EQ(6u, code);
        vm_record record = read_vm_record(fact(facts, "start program"));
        EXPECT_EQ(fact(facts, "start command line"), record.command_line);
    }
    if (c.log_unwritable) {
        // By now the exit code and any command line have been checked, so the launch was not
        // affected. What is left to show is that the launcher made no file; there is no log to
        // compare.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(log.c_str()));
        return;
    }
    // The cast to int turns 0xFFFFFFFF into "-1", the form used in the log, while 6 stays "6".
    told.push_back("exit code: " + std::to_string(int(code)));
    EXPECT_EQ(told, lines_of(file_text(log))) << "explain said:\n" << text;
}

// One run for each way a launch can end, plus one whose log path cannot be written. That last row
// has to fill in the earlier optional members with their defaults to reach log_unwritable.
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
