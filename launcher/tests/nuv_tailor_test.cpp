// nuv-tailor as its users run it: writes into a copy of a built launcher,
// refuses bad input without leaving a file behind, lists what a copy holds.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "bmp_maker.h"
#include "rig/launcher_rig.h"
#include "resource_listing.h"
#include "splash_bitmap.h"

namespace {

const std::string tool = std::string("Z:") + NUV_TAILOR_EXE;

struct run_result {
    DWORD exit_code = 0xFFFFFFFF;
    std::string output;  // standard output and error together
};

std::string quoted(const std::string& arg)
{
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> folder_names(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..")
                names.push_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return names;
}

class NuvTailor : public ::testing::Test {
protected:
    temp_folder dir{"nuvt"};
    int runs = 0;

    std::string at(const std::string& name) const { return dir / name; }

    std::string bitmap(const std::string& name, bmp_spec spec)
    {
        EXPECT_TRUE(write_file(at(name), make_bmp(spec)));
        return at(name);
    }

    run_result run(const std::vector<std::string>& args)
    {
        std::string line = quoted(tool);
        for (const auto& a : args)
            line += " " + quoted(a);
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        // A log of its own each run: Wine's desktop process, started by the
        // tool's first window call, inherits the handle and keeps the file open.
        std::string log = at("tool-output-" + std::to_string(++runs) + ".txt");
        HANDLE out = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = out;
        si.hStdError = out;
        PROCESS_INFORMATION pi{};
        run_result result;
        if (CreateProcessA(tool.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0)
                TerminateProcess(pi.hProcess, 99);
            GetExitCodeProcess(pi.hProcess, &result.exit_code);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        } else {
            ADD_FAILURE() << "cannot start " << tool;
        }
        CloseHandle(out);
        for (char c : file_bytes(log))
            if (c != '\r')
                result.output += c;
        DeleteFileA(log.c_str());
        return result;
    }
};

std::string digest(const std::string& bytes)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : bytes)
        h = (h ^ c) * 16777619u;
    return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(h);
}

// Bitmaps as size and hash: a failure then prints a line, not a bitmap.
std::map<std::string, std::string> digested(std::map<std::string, std::string> resources)
{
    for (auto& [key, bytes] : resources)
        if (key.rfind("TEXT/", 0) != 0)
            bytes = digest(bytes);
    return resources;
}

const char zorbit_config[] =
    "UseJavaVM=true|SplashScreenTitle=Zorbit|SplashScreen=640x480;SMALL|SplashScreen=1024x768;LARGE";

} // namespace

TEST_F(NuvTailor, WritesTheCopyAndListsWhatItHolds)
{
    std::string small = bitmap("small.bmp", bmp_spec{30, 20, 8});
    std::string large = bitmap("large.bmp", bmp_spec{40, 30, 24});
    run_result w = run({"write", built_file("tailored_bare.exe"), at("Zorbit.exe"), "--launch-line", "Zorbit.nuv",
                        "--config", zorbit_config, "--splash", "SMALL", small, "--splash", "large", large});
    ASSERT_EQ(0u, w.exit_code) << w.output;

    std::map<std::string, std::string> expected = {
        {"TEXT/LAUNCHLINE", "Zorbit.nuv"},
        {"TEXT/CONFIG", zorbit_config},
        {"SPLASHSCREEN/SMALL", digest(file_bytes(small))},
        {"SPLASHSCREEN/LARGE", digest(file_bytes(large))},
    };
    EXPECT_EQ(expected, digested(named_resources(at("Zorbit.exe"))));

    run_result l = run({"list", at("Zorbit.exe")});
    ASSERT_EQ(0u, l.exit_code) << l.output;
    for (std::string line : {std::string("TEXT/LAUNCHLINE (10 bytes): \"Zorbit.nuv\""),
                             "TEXT/CONFIG (" + std::to_string(sizeof zorbit_config - 1) + " bytes): \"" +
                                 zorbit_config + "\"",
                             "SPLASHSCREEN/SMALL (" + std::to_string(file_bytes(small).size()) +
                                 " bytes): BMP 30x20, 8 bits",
                             "SPLASHSCREEN/LARGE (" + std::to_string(file_bytes(large).size()) +
                                 " bytes): BMP 40x30, 24 bits"})
        EXPECT_NE(std::string::npos, l.output.find(line + "\n")) << line << "\nin:\n" << l.output;
    // Nothing else is left in the folder.
    EXPECT_EQ(3u, folder_names(dir.path()).size());
}

TEST_F(NuvTailor, RewritingReplacesWhatIsGivenAndKeepsTheRest)
{
    std::string small = bitmap("small.bmp", bmp_spec{30, 20, 8});
    std::string large = bitmap("large.bmp", bmp_spec{40, 30, 24});
    std::string other = bitmap("other.bmp", bmp_spec{50, 10, 4});
    ASSERT_EQ(0u, run({"write", built_file("tailored_bare.exe"), at("first.exe"), "--launch-line", "Zorbit.nuv",
                       "--config", zorbit_config, "--splash", "SMALL", small, "--splash", "LARGE", large})
                      .exit_code);
    // The CONFIG kept names SMALL and LARGE: both are there, one of them anew.
    run_result w = run({"write", at("first.exe"), at("second.exe"), "--command-line", "Other.nuv -x",
                        "--splash", "Small", other});
    ASSERT_EQ(0u, w.exit_code) << w.output;
    std::map<std::string, std::string> expected = {
        {"TEXT/COMMANDLINE", "Other.nuv -x"},  // the launch line it replaces is gone
        {"TEXT/CONFIG", zorbit_config},
        {"SPLASHSCREEN/SMALL", digest(file_bytes(other))},
        {"SPLASHSCREEN/LARGE", digest(file_bytes(large))},
    };
    EXPECT_EQ(expected, digested(named_resources(at("second.exe"))));

    // In place, too.
    w = run({"write", at("second.exe"), at("second.exe"), "--launch-line", "Third.nuv"});
    ASSERT_EQ(0u, w.exit_code) << w.output;
    expected.erase("TEXT/COMMANDLINE");
    expected["TEXT/LAUNCHLINE"] = "Third.nuv";
    EXPECT_EQ(expected, digested(named_resources(at("second.exe"))));
}

TEST_F(NuvTailor, RefusesBadInputAndLeavesNoFileBehind)
{
    bmp_spec top_down;
    top_down.stored_height = -6;
    bmp_spec sixteen;
    sixteen.bits = 16;
    bmp_spec rle;
    rle.bits = 8;
    rle.compression = 1;
    std::string good = bitmap("good.bmp", bmp_spec{});
    std::string refused_top_down = bitmap("topdown.bmp", top_down);
    std::string refused_16 = bitmap("sixteen.bmp", sixteen);
    std::string refused_rle = bitmap("rle.bmp", rle);
    ASSERT_TRUE(write_file(at("short.bmp"), "BM not a bitmap"));
    const std::string bare = built_file("tailored_bare.exe");
    const std::string out = at("out.exe");
    struct row {
        std::vector<std::string> args;
        std::string message;
    };
    const row rows[] = {
        {{"write", at("nosuch.exe"), out, "--launch-line", "A.nuv"}, "cannot open"},
        {{"write", bare, out, "--splash", "SMALL", at("missing.bmp")}, "missing.bmp"},
        {{"write", bare, out, "--config", "UseJavaVM=true||SplashScreenTitle=x"}, "CONFIG entry 2 (\"\") has no key"},
        {{"write", bare, out, "--config", "=true"}, "CONFIG entry 1 (\"=true\") has no key"},
        {{"write", bare, out, "--config", "UseJavaVM=true|"}, "CONFIG entry 2 (\"\") has no key"},
        {{"write", bare, out, "--config", "UseJavaVM=true|JavaVMBits=86"},
         "CONFIG entry 2 (\"JavaVMBits=86\"): JavaVMBits must be 32 or 64"},
        {{"write", bare, out, "--config", "JavaVMBits=64 "}, "JavaVMBits must be 32 or 64"},
        {{"write", bare, out, "--config", "JavaVMBits="}, "CONFIG entry 1 (\"JavaVMBits\"): JavaVMBits must be 32 or 64"},
        {{"write", bare, out, "--config", "UseJavaVM=true|JavaRuntimeDir="},
         "CONFIG entry 2 (\"JavaRuntimeDir\"): JavaRuntimeDir needs a folder after ="},
        {{"write", bare, out, "--config", "JavaRuntimeDir"}, "JavaRuntimeDir needs a folder after ="},
        {{"write", bare, out, "--config", "SplashScreen=640x480;GHOST", "--splash", "SMALL", good},
         "names the bitmap GHOST, which is not given"},
        {{"write", bare, out, "--config", "SplashScreen=640x480"}, "names no bitmap"},
        {{"write", bare, out, "--splash", "SMALL", refused_top_down}, bmp_fault_text(bmp_fault::top_down)},
        {{"write", bare, out, "--splash", "SMALL", refused_16}, bmp_fault_text(bmp_fault::bit_count)},
        {{"write", bare, out, "--splash", "SMALL", refused_rle}, bmp_fault_text(bmp_fault::compression)},
        {{"write", bare, out, "--splash", "SMALL", at("short.bmp")}, bmp_fault_text(bmp_fault::too_short)},
        // A bitmap the source copy already holds is held to the same rules.
        {{"write", built_file("tl_splash_refused.exe"), out, "--launch-line", "A.nuv"},
         "the bitmap REFUSED in " + built_file("tl_splash_refused.exe") + " would not be shown: " +
             bmp_fault_text(bmp_fault::top_down)},
        {{"write", bare, out, "--splash", "two words", good}, "is not a plain name"},
        {{"write", bare, out, "--splash", "#1", good}, "is not a plain name"},
        {{"write", bare, out, "--splash", "A", good, "--splash", "a", good}, "given twice"},
        {{"write", bare, out, "--launch-line", "A.nuv", "--command-line", "B.nuv"}, "not both"},
        {{"write", bare, out, "--launch-line", ""}, "not empty"},
        {{"write", bare, out, "--config"}, "needs a value"},
        {{"write", bare, out, "--colour", "red"}, "unknown option"},
        {{"list", good}, "cannot open"},
    };
    size_t files_before = folder_names(dir.path()).size();
    for (const auto& r : rows) {
        run_result result = run(r.args);
        std::string args;
        for (const auto& a : r.args)
            args += " " + a;
        EXPECT_EQ(1u, result.exit_code) << args << "\n" << result.output;
        EXPECT_NE(std::string::npos, result.output.find("nuv-tailor: ")) << args << "\n" << result.output;
        EXPECT_NE(std::string::npos, result.output.find(r.message)) << args << "\n" << result.output;
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(out.c_str())) << args;
        EXPECT_EQ(files_before, folder_names(dir.path()).size()) << args;
    }
}

TEST_F(NuvTailor, FailedWriteLeavesAnExistingOutputAsItWas)
{
    ASSERT_TRUE(write_file(at("out.exe"), "earlier contents"));
    run_result w = run({"write", built_file("tailored_bare.exe"), at("out.exe"), "--config", "SplashScreen=1x1;NONE"});
    EXPECT_EQ(1u, w.exit_code) << w.output;
    EXPECT_EQ("earlier contents", file_bytes(at("out.exe")));
}

TEST_F(NuvTailor, WithoutArgumentsShowsUsage)
{
    run_result r = run({});
    EXPECT_EQ(2u, r.exit_code);
    EXPECT_NE(std::string::npos, r.output.find("usage: nuv-tailor write")) << r.output;
}

TEST_F(NuvTailor, ExplainsACopyAsTextAndAsJson)
{
    std::string small = bitmap("small.bmp", bmp_spec{30, 20, 8});
    run_result w = run({"write", built_file("tailored_bare.exe"), at("Zorbit.exe"), "--launch-line",
                        "Zorbit.nuv\r\nsecond", "--config", "UseNativeVM=false|SplashScreen=640x480;SMALL",
                        "--splash", "SMALL", small});
    ASSERT_EQ(0u, w.exit_code) << w.output;

    run_result text = run({"explain", at("Zorbit.exe"), "a", "x y"});
    ASSERT_EQ(0u, text.exit_code) << text.output;
    for (const char* line : {"launch line: LaunchLine \"Zorbit.nuv\\r\\nsecond\"\n", "config: UseNativeVM=false\n",
                             "config: SplashScreen=640x480;SMALL\n", "user arguments: \"\\\"a\\\" \\\"x y\\\"\"\n",
                             "merged line: \" Zorbit.nuv \\\"a\\\" \\\"x y\\\"\"\n",
                             "argument string: Zorbit.nuv \"a\" \"x y\"\n",
                             "splash: entry chosen: 640x480;SMALL\n",
                             "native route: not tried: UseNativeVM is \"false\"\n",
                             "message box title: Program Launcher Error\n",
                             "message box text: Cannot find installed Java runtime.\n", "exit code: -1\n"})
        EXPECT_NE(std::string::npos, text.output.find(line)) << line << "in\n" << text.output;

    run_result json = run({"explain", "--json", at("Zorbit.exe"), "a", "x y"});
    ASSERT_EQ(0u, json.exit_code) << json.output;
    EXPECT_NE(std::string::npos, json.output.find("{\"topic\": \"launch line\", \"fact\": "
                                                  "\"LaunchLine \\\"Zorbit.nuv\\\\r\\\\nsecond\\\"\"}"))
        << json.output;
    EXPECT_NE(std::string::npos, json.output.find("\"message_box\": {\"title\": \"Program Launcher Error\", "
                                                  "\"text\": \"Cannot find installed Java runtime.\"}"))
        << json.output;
    // The same facts, one a line in the text and one an object in JSON.
    auto count = [](const std::string& s, const std::string& what) {
        size_t n = 0;
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(text.output, "\n"), count(json.output, "{\"topic\": "));

    run_result missing = run({"explain", at("missing.exe")});
    EXPECT_EQ(1u, missing.exit_code);
    EXPECT_NE(std::string::npos, missing.output.find("nuv-tailor: cannot read")) << missing.output;
}

TEST_F(NuvTailor, ExplainNamesTheRuntimeAndWarnsOfA32BitOne)
{
    // A bundled runtime whose javaw.exe is a 32-bit program, beside the copy.
    ASSERT_TRUE(install("vm_standin.exe", at("runtime\\bin\\javaw.exe")));
    ASSERT_TRUE(write_file(at("nuv.jar"), "jar"));
    const std::string javaw = at("runtime\\bin\\javaw.exe");
    for (const char* bits : {"", "|JavaVMBits=32", "|JavaVMBits=64"}) {
        std::string copy = at("Zorbit.exe");
        run_result w = run({"write", built_file("tailored_bare.exe"), copy, "--launch-line", "Zorbit.nuv", "--config",
                            std::string("UseJavaVM=true|JavaRuntimeDir=runtime") + bits});
        ASSERT_EQ(0u, w.exit_code) << bits << "\n" << w.output;
        run_result text = run({"explain", copy});
        run_result json = run({"explain", "--json", copy});
        ASSERT_EQ(0u, text.exit_code) << text.output;
        ASSERT_EQ(0u, json.exit_code) << json.output;
        const std::string warning = "warning: the Java runtime " + javaw +
                                    " is a 32-bit program: java_nuv64.dll loads only in a 64-bit Java runtime; "
                                    "JavaVMBits=64 passes such runtimes over\n";
        if (std::string(bits) == "|JavaVMBits=64") {
            // Passed over, and nothing else to find: the native VM's message.
            EXPECT_NE(std::string::npos,
                      text.output.find("java search: JavaRuntimeDir: passed over " + javaw +
                                       ": a 32-bit program, JavaVMBits is 64\n"))
                << text.output;
            EXPECT_EQ(std::string::npos, text.output.find("warning: ")) << text.output;
            EXPECT_NE(std::string::npos, json.output.find("\"java_runtime\": null,\n  \"warnings\": [],"))
                << json.output;
            continue;
        }
        EXPECT_NE(std::string::npos, text.output.find("java runtime: " + javaw + " from JavaRuntimeDir, a 32-bit program\n"))
            << bits << "\n" << text.output;
        EXPECT_NE(std::string::npos, text.output.find(warning)) << bits << "\n" << text.output;
        // No registry value of Java is read once the bundled runtime is taken.
        EXPECT_EQ(std::string::npos, text.output.find("JavaSoft")) << text.output;
        std::string escaped;
        for (char c : javaw)
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        EXPECT_NE(std::string::npos, json.output.find("\"java_runtime\": {\"program\": \"" + escaped +
                                                      "\", \"source\": \"JavaRuntimeDir\", \"bits\": 32},"))
            << json.output;
        EXPECT_NE(std::string::npos, json.output.find("\"warnings\": [\"the Java runtime " + escaped + " is a 32-bit"))
            << json.output;
        EXPECT_NE(std::string::npos, text.output.find("start program: " + javaw + "\n")) << text.output;
    }
}
