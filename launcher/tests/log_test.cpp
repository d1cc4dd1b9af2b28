// The launcher's log (NUV_LAUNCHER_LOG): written anew each start, in UTF-8,
// only to a file on disk, and holding what the VM wrote to its standard
// output and error after the launcher's facts.
#include <gtest/gtest.h>

#include <sstream>

#include "rig/launcher_rig.h"

namespace {

std::string file_text(const std::string& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(from_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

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

size_t index_of(const std::vector<std::string>& lines, const std::string& start)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(start, 0) == 0)
            return i;
    }
    return size_t(-1);
}

class LauncherLogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_vm_exit_code(0);
        SetEnvironmentVariableA("NUV_STANDIN_STDERR", nullptr);
        SetEnvironmentVariableA("JAVA_HOME", nullptr);
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("NUV_LAUNCHER_LOG", nullptr);
        SetUp();
    }

    void install_copy(const std::string& in, const char* copy = "tl_zorbit.exe")
    {
        launcher = in + "\\Zorbit.exe";
        ASSERT_TRUE(install(copy, launcher));
        ASSERT_TRUE(install("vm_standin.exe", in + "\\nuvw.exe"));
    }

    DWORD run_logged(const std::string& log, const std::wstring& user_text = L"a")
    {
        SetEnvironmentVariableW(L"NUV_LAUNCHER_LOG", from_utf8(log).c_str());
        return run_to_end(launcher, L"\"" + from_utf8(launcher) + L"\" " + user_text);
    }

    temp_folder folder;
    std::string launcher;
};

// A VM that fails at once leaves its reason in the log, after the facts and
// before the exit code.
TEST_F(LauncherLogFile, HoldsTheVmsStandardError)
{
    install_copy(folder.path());
    SetEnvironmentVariableA("NUV_STANDIN_STDERR", "Error: Unable to access jarfile missing.jar");
    set_vm_exit_code(3);
    EXPECT_EQ(3u, run_logged(folder / "launch.log"));
    std::vector<std::string> lines = lines_of(file_text(folder / "launch.log"));
    ASSERT_GE(lines.size(), 3u);
    size_t started = index_of(lines, "start command line: ");
    ASSERT_NE(size_t(-1), started);
    ASSERT_EQ(started + 3, lines.size()) << file_text(folder / "launch.log");
    EXPECT_EQ("Error: Unable to access jarfile missing.jar", lines[started + 1]);
    EXPECT_EQ("exit code: 3", lines.back());
}

// An older, longer log goes: afterwards the file holds this start's lines only.
TEST_F(LauncherLogFile, StartsEmpty)
{
    install_copy(folder.path());
    std::string old(4096, '#');
    ASSERT_TRUE(write_file(folder / "launch.log", old));
    EXPECT_EQ(0u, run_logged(folder / "launch.log"));
    std::string text = file_text(folder / "launch.log");
    EXPECT_EQ(std::string::npos, text.find('#')) << text;
    std::vector<std::string> lines = lines_of(text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(0u, lines.front().rfind("copy: " + launcher, 0)) << text;
    EXPECT_EQ("exit code: 0", lines.back());
}

// A pipe (or COM port) could block the launcher in a write: it is left alone.
TEST_F(LauncherLogFile, NoPipe)
{
    install_copy(folder.path());
    std::string name = "\\\\.\\pipe\\nuv-log-" + std::to_string(GetCurrentProcessId());
    HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536,
                                   0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, pipe);
    set_vm_exit_code(4);
    EXPECT_EQ(4u, run_logged(name));
    DWORD available = 0;
    PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr);
    EXPECT_EQ(0u, available);
    CloseHandle(pipe);
}

// Values as read are shown quoted and escaped: a JAVA_HOME with quotes and
// a trailing backslash stays one readable line.
TEST_F(LauncherLogFile, EnvironmentValuesShownEscaped)
{
    install_copy(folder.path(), "tl_java.exe");
    SetEnvironmentVariableA("JAVA_HOME", "\"C:\\jdk\\\"");
    EXPECT_EQ(0u, run_logged(folder / "launch.log"));
    std::vector<std::string> lines = lines_of(file_text(folder / "launch.log"));
    size_t at = index_of(lines, "environment: JAVA_HOME");
    ASSERT_NE(size_t(-1), at) << file_text(folder / "launch.log");
    EXPECT_EQ("environment: JAVA_HOME = \"\\\"C:\\\\jdk\\\\\\\"\"", lines[at]);
}

// The log is UTF-8: a copy in a folder the ANSI code page cannot name.
TEST_F(LauncherLogFile, WideFactsInUtf8)
{
    temp_folder wide_folder("\xc5\x81ukasz \xe6\x97\xa5\xe6\x9c\xac");  // Łukasz 日本
    install_copy(wide_folder.path());
    EXPECT_EQ(0u, run_logged(folder / "launch.log", L"\u20ac \U0001F600"));
    std::vector<std::string> lines = lines_of(file_text(folder / "launch.log"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(0u, lines.front().rfind("copy: " + launcher, 0)) << lines.front();
    EXPECT_NE(size_t(-1), index_of(lines, "start program: " + wide_folder / "nuvw.exe"));
    EXPECT_NE(size_t(-1), index_of(lines, "user arguments: \"\\u20ac \\ud83d\\ude00\""));
}

}  // namespace
