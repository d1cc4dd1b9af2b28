// The runtimes today's installers leave, found as the launcher meets them
// under Wine: each vendor's registry layout (64-bit view, 32-bit view,
// HKEY_CURRENT_USER) and PATH, versions read from the runtime's release
// file, the range a copy asks for; and the box that says what a copy needs.
// Run one at a time: the registry keys are the system's.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "search_fixture.h"

namespace {

const std::string tool = std::string("Z:") + NUV_TAILOR_EXE;

enum class view { x64, x32, user };

// A runtime as one installer registers it: the key, the value naming its
// home, and the home's version (its release file).
struct layout {
    view where;
    const char* key;    // below SOFTWARE
    const char* value;  // Path, InstallationPath or JavaHome
    const char* release;
    bool bits64;
};

class RuntimeSearch : public LauncherSearch {
protected:
    void TearDown() override
    {
        user_settings.clear();
        SetEnvironmentVariableW(L"PATH", saved_path.c_str());
        SetEnvironmentVariableA("JAVA_HOME", nullptr);
        LauncherSearch::TearDown();
    }

    // A runtime home with a stand-in javaw.exe and a release file, registered
    // as the layout says, its value with the trailing backslash installers write.
    void install_runtime(const layout& l, const std::string& home)
    {
        ASSERT_TRUE(install(l.bits64 ? VM_STANDIN64 : "vm_standin.exe", home + "\\bin\\javaw.exe"));
        ASSERT_TRUE(write_file(home + "\\release", std::string("IMPLEMENTOR=\"Test\"\r\nJAVA_VERSION=\"") +
                                                       l.release + "\"\r\nOS_NAME=\"Windows\"\r\n"));
        bool home_only = std::string(l.value) == "JavaHome";
        std::string key = std::string("SOFTWARE\\") + l.key;
        switch (l.where) {
        case view::x64:
            // reg.exe reads a backslash before the closing quote as a quote.
            settings_64.push_back(
                std::make_unique<registry_64_setting>(key, l.value, home_only ? home : home + "\\\\"));
            ASSERT_TRUE(settings_64.back()->ok()) << key;
            break;
        case view::x32:
            settings.push_back(std::make_unique<registry_setting>(HKEY_LOCAL_MACHINE, key, l.value,
                                                                  home_only ? home : home + "\\"));
            ASSERT_TRUE(settings.back()->ok()) << key;
            break;
        case view::user:
            user_settings.push_back(std::make_unique<registry_setting>(HKEY_CURRENT_USER, key, l.value,
                                                                       home_only ? home : home + "\\"));
            ASSERT_TRUE(user_settings.back()->ok()) << key;
            break;
        }
    }

    // The launcher's PATH: folder first, then this test's own.
    void put_on_path(const std::string& folder_path)
    {
        SetEnvironmentVariableW(L"PATH", (wide(folder_path) + L";" + saved_path).c_str());
    }

    // nuv-tailor explain --json of the copy: its standard output.
    std::string explain_json()
    {
        std::wstring line = L"\"" + wide(tool) + L"\" explain --json \"" + wide(launcher) + L"\" a";
        std::string log = folder / ("explain-" + std::to_string(++explains) + ".txt");
        tool_run run = run_to_file(wide(tool), line, log, CREATE_NO_WINDOW);
        EXPECT_TRUE(run.started) << "cannot start nuv-tailor";
        EXPECT_TRUE(run.ended) << "nuv-tailor still running after 30 s";
        return run.started ? file_bytes(log) : "";
    }

    std::vector<std::unique_ptr<registry_setting>> user_settings;
    std::wstring saved_path = [] {
        wchar_t buffer[32768] = {};
        GetEnvironmentVariableW(L"PATH", buffer, 32768);
        return std::wstring(buffer);
    }();
    int explains = 0;
};

std::string json_text(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
        out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

// A Linux path as Wine's drive Z: names it.
std::string windows_path(std::string path)
{
    for (auto& c : path)
        if (c == '/')
            c = '\\';
    return "Z:" + path;
}

struct vendor_case {
    const char* name;
    layout runtime;
    const char* source;  // as explain names it
};

class VendorLayout : public RuntimeSearch, public ::testing::WithParamInterface<vendor_case> {};

// Each vendor alone, after a Java 11 that the copy's JavaMinVersion=17
// passes over; the runtime started is the one explain names, with the
// version of its release file.
TEST_P(VendorLayout, FoundStartedAndNamedByExplain)
{
    const vendor_case& c = GetParam();
    install_launcher("tl_java_min17.exe");
    ASSERT_TRUE(write_file(folder / "nuv.jar", "jar"));
    temp_folder old_home("nuvjdk 11");
    ASSERT_TRUE(install(VM_STANDIN64, old_home / "bin\\javaw.exe"));
    ASSERT_TRUE(write_file(old_home / "release", "JAVA_VERSION=\"11.0.21\"\n"));
    SetEnvironmentVariableA("JAVA_HOME", old_home.path().c_str());
    temp_folder home("nuvjdk new");
    install_runtime(c.runtime, home.path());
    if (HasFatalFailure())
        return;
    std::string program = home / "bin\\javaw.exe";

    std::string json = explain_json();
    EXPECT_NE(std::string::npos,
              json.find("\"java_runtime\": {\"program\": " + json_text(program) + ", \"source\": " +
                        json_text(c.source) + ", \"bits\": " + (c.runtime.bits64 ? "64" : "32") +
                        ", \"version\": " + json_text(c.runtime.release) + "}"))
        << json;
    EXPECT_NE(std::string::npos,
              json.find("{\"source\": \"JAVA_HOME\", \"program\": " + json_text(old_home / "bin\\javaw.exe") +
                        ", \"version\": \"11.0.21\", \"bits\": 64, \"verdict\": \"passed over: version 11.0.21 is "
                        "below JavaMinVersion 17\"}"))
        << json;

    EXPECT_EQ(0u, run(L"a"));
    vm_record record = read_vm_record(program);
    ASSERT_TRUE(record.found) << json;
    EXPECT_EQ("\"" + program + "\" -cp " + class_path(folder / "nuv.jar") + "  Nuv Zorbit.nuv a", record.command_line);
    EXPECT_FALSE(read_vm_record(old_home / "bin\\javaw.exe").found);
}

INSTANTIATE_TEST_SUITE_P(Installers, VendorLayout, ::testing::Values(
    vendor_case{"Temurin", {view::x64, "Eclipse Adoptium\\JDK\\21.0.1.12\\hotspot\\MSI", "Path", "21.0.1", true},
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Eclipse Adoptium\\JDK\\21.0.1.12\\hotspot\\MSI (64-bit view)"},
    vendor_case{"TemurinJre32", {view::x32, "Eclipse Adoptium\\JRE\\17.0.9.9\\hotspot\\MSI", "Path", "17.0.9", false},
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Eclipse Adoptium\\JRE\\17.0.9.9\\hotspot\\MSI (32-bit view)"},
    vendor_case{"SemeruOpenJ9", {view::x64, "Semeru\\JDK\\17.0.9.9\\openj9\\MSI", "Path", "17.0.9", true},
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Semeru\\JDK\\17.0.9.9\\openj9\\MSI (64-bit view)"},
    vendor_case{"Microsoft", {view::x64, "Microsoft\\JDK\\17.0.9.8\\hotspot\\MSI", "Path", "17.0.9", true},
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\JDK\\17.0.9.8\\hotspot\\MSI (64-bit view)"},
    vendor_case{"Zulu", {view::x64, "Azul Systems\\Zulu\\zulu-21", "InstallationPath", "21.0.1", true},
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Azul Systems\\Zulu\\zulu-21 (64-bit view)"},
    vendor_case{"Zulu32Bit", {view::x32, "Azul Systems\\Zulu 32-bit\\zulu-17-jre", "InstallationPath", "17.0.9", false},
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Azul Systems\\Zulu 32-bit\\zulu-17-jre (32-bit view)"},
    vendor_case{"Liberica", {view::x64, "BellSoft\\Liberica\\jdk-21", "InstallationPath", "21.0.1", true},
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\BellSoft\\Liberica\\jdk-21 (64-bit view)"},
    vendor_case{"TemurinPerUser", {view::user, "Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI", "Path", "17.0.9", true},
                "HKEY_CURRENT_USER\\SOFTWARE\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI"},
    vendor_case{"OracleJdkVersionKey", {view::x64, "JavaSoft\\JDK\\21.0.1", "JavaHome", "21.0.1", true},
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\JDK\\21.0.1 (64-bit view)"},
    vendor_case{"JavaSoftPerUser", {view::user, "JavaSoft\\JDK\\17", "JavaHome", "17.0.9", true},
                "HKEY_CURRENT_USER\\SOFTWARE\\JavaSoft\\JDK\\17"}),
    [](const auto& info) { return std::string(info.param.name); });

// A default Temurin install puts its bin folder on PATH; Oracle's puts a
// folder of links there (javapath), read where each link leads.
TEST_F(RuntimeSearch, PathFolderAndALinkOnIt)
{
    install_launcher("tl_java_min17.exe");
    ASSERT_TRUE(write_file(folder / "nuv.jar", "jar"));
    temp_folder old_home("nuvjdk 11");
    ASSERT_TRUE(install(VM_STANDIN64, old_home / "bin\\javaw.exe"));
    ASSERT_TRUE(write_file(old_home / "release", "JAVA_VERSION=\"11.0.21\"\n"));
    // The link and its target, made by the build (Wine follows a Unix link).
    std::string link_folder = windows_path(JAVAPATH_DIR);
    std::string target = windows_path(JAVAPATH_TARGET);
    ASSERT_TRUE(install(VM_STANDIN64, target + "\\bin\\javaw.exe"));
    ASSERT_TRUE(write_file(target + "\\release", "JAVA_VERSION=\"17.0.9\"\n"));
    put_on_path(old_home / "bin;" + link_folder);

    std::string program = link_folder + "\\javaw.exe";
    std::string json = explain_json();
    EXPECT_NE(std::string::npos,
              json.find("\"java_runtime\": {\"program\": " + json_text(program) + ", \"source\": " +
                        json_text("PATH folder " + link_folder) + ", \"bits\": 64, \"version\": \"17.0.9\"}"))
        << json;
    // Followed to its target, in the plain drive form.
    EXPECT_NE(std::string::npos, json.find("{\"topic\": \"link\", \"fact\": " +
                                           json_text(program + " leads to " + target + "\\bin\\javaw.exe") + "}"))
        << json;
    EXPECT_EQ(0u, run(L"a"));
    vm_record record = read_vm_record(program);
    ASSERT_TRUE(record.found) << json;
    EXPECT_EQ(program + " -cp " + class_path(folder / "nuv.jar") + "  Nuv Zorbit.nuv a", record.command_line);
}

// The box a copy shows when it states what it needs and none qualifies.
struct need_case {
    const char* name;
    const char* copy;
    const char* java_release;  // a 64-bit Java registered in the vendor key; null: none
    const char* title;
    const char* text;
    bool question;  // Yes and No; else OK
};

class NeedMessage : public RuntimeSearch, public ::testing::WithParamInterface<need_case> {
protected:
    void TearDown() override
    {
        // The shell's handler of https as it was.
        HKEY key;
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, "https\\shell\\open\\command", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) == ERROR_SUCCESS) {
            if (had_handler)
                RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(handler.c_str()),
                               DWORD(handler.size() + 1));
            else
                RegDeleteValueA(key, nullptr);
            RegCloseKey(key);
        }
        RuntimeSearch::TearDown();
    }

    // A stand-in for the program the shell opens https pages with.
    void set_page_handler(const std::string& program)
    {
        char old[1024] = {};
        LONG size = sizeof old;
        had_handler = RegQueryValueA(HKEY_CLASSES_ROOT, "https\\shell\\open\\command", old, &size) == ERROR_SUCCESS;
        handler = old;
        std::string command = "\"" + program + "\" \"%1\"";
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueA(HKEY_CLASSES_ROOT, "https\\shell\\open\\command", REG_SZ,
                                              command.c_str(), DWORD(command.size())));
    }

    bool had_handler = false;
    std::string handler;
};

struct button_list {
    std::vector<std::string> texts;
};

BOOL CALLBACK collect_button(HWND child, LPARAM param)
{
    char kind[32] = {};
    GetClassNameA(child, kind, sizeof kind);
    if (lstrcmpiA(kind, "Button") == 0 && IsWindowVisible(child))
        reinterpret_cast<button_list*>(param)->texts.push_back(window_text(child));
    return TRUE;
}

std::vector<std::string> buttons_of(HWND box)
{
    button_list list;
    EnumChildWindows(box, collect_button, reinterpret_cast<LPARAM>(&list));
    return list.texts;
}

TEST_P(NeedMessage, SaysWhatTheCopyNeedsAndOffersThePage)
{
    const need_case& c = GetParam();
    install_launcher(c.copy);
    ASSERT_TRUE(write_file(folder / "nuv.jar", "jar"));
    temp_folder home("nuvjdk");
    if (c.java_release)
        install_runtime({view::x64, "Eclipse Adoptium\\JDK\\11.0.21.9\\hotspot\\MSI", "Path", c.java_release, true},
                        home.path());
    std::string page_handler = folder / "page handler.exe";
    ASSERT_TRUE(install("vm_standin.exe", page_handler));
    set_page_handler(page_handler);
    if (HasFatalFailure())
        return;

    // Each answer the box offers, in a run of its own.
    for (int answer : c.question ? std::vector<int>{IDNO, IDYES} : std::vector<int>{IDOK}) {
        DeleteFileA((page_handler + ".log").c_str());
        child_process child;
        ASSERT_TRUE(child.start(launcher, L"\"" + wide(launcher) + L"\" a"));
        HWND box = find_message_box(child.id(), 15000);
        ASSERT_NE(nullptr, box) << "no message box";
        EXPECT_EQ(c.title, window_text(box));
        EXPECT_EQ(c.text, message_box_text(box));
        std::vector<std::string> buttons = c.question ? std::vector<std::string>{"&Yes", "&No"}
                                                      : std::vector<std::string>{"OK"};
        EXPECT_EQ(buttons, buttons_of(box));
        PostMessageA(box, WM_COMMAND, answer, 0);
        DWORD code = 0;
        ASSERT_TRUE(child.wait(15000, &code));
        EXPECT_EQ(0xFFFFFFFFu, code);
        vm_record page;
        for (DWORD start = GetTickCount(); answer == IDYES && GetTickCount() - start < 10000 && page.command_line.empty();
             Sleep(20))
            page = read_vm_record(page_handler);
        if (answer == IDYES)
            EXPECT_EQ("\"" + page_handler + "\" \"https://adoptium.net/temurin/releases/?version=21\"",
                      page.command_line);
        else
            EXPECT_FALSE(read_vm_record(page_handler).found);
    }
    EXPECT_FALSE(read_vm_record(home / "bin\\javaw.exe").found);
}

INSTANTIATE_TEST_SUITE_P(Copies, NeedMessage, ::testing::Values(
    need_case{"NoneInstalled", "tl_need_64.exe", nullptr, "Zorbit",
              "Zorbit needs a 64-bit Java runtime, version 17 or later. None was found on this computer.", false},
    need_case{"TooOld", "tl_need_64.exe", "11.0.21", "Zorbit",
              "Zorbit needs a 64-bit Java runtime, version 17 or later. None was found on this computer.", false},
    need_case{"ProductName", "tl_need_product.exe", "11.0.21", "Acme Planner",
              "Acme Planner needs a 64-bit Java runtime, version 17 or later. None was found on this computer.",
              false},
    // No native VM either: the box replaces "Cannot find Nuv VM Executable".
    need_case{"DownloadPage", "tl_need_url.exe", "11.0.21", "Zorbit",
              "Zorbit needs a Java runtime, version 17 to 21. None was found on this computer.\n\n"
              "Open the download page?",
              true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
