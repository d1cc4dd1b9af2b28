// The console launcher as a script meets it: its VM in the same console with
// the same standard handles, pipes and files passed through byte for byte,
// the VM's exit code, Ctrl+C, and fatal messages on standard error.
#include <gtest/gtest.h>

#include <thread>

#include "rig/launcher_rig.h"

namespace {

// Owns a handle.
struct handle_owner {
    HANDLE h = nullptr;
    handle_owner() = default;
    explicit handle_owner(HANDLE handle) : h(handle) {}
    ~handle_owner() { reset(); }
    handle_owner(const handle_owner&) = delete;
    handle_owner& operator=(const handle_owner&) = delete;
    void reset()
    {
        if (h && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        h = nullptr;
    }
};

HANDLE inheritable_file(const std::string& path, bool write)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(from_utf8(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string read_file(const std::string& path)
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

// Every byte value, and line ends of both kinds.
std::string all_bytes()
{
    std::string bytes = "first line\r\nsecond\n";
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    return bytes + std::string(20000, 'x');
}

class LauncherConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_vm_exit_code(0);
        for (const char* name : {"NUV_STANDIN_ECHO", "NUV_STANDIN_STDERR", "NUV_STANDIN_CTRL_C"})
            SetEnvironmentVariableA(name, nullptr);
    }
    void TearDown() override { SetUp(); }

    // Starts the copy with these standard handles (inherited, and only they)
    // and waits; the exit code.
    DWORD run_with(HANDLE input, HANDLE output, HANDLE error, const std::wstring& user_text, DWORD flags = 0)
    {
        std::wstring line = L"\"" + from_utf8(launcher) + L"\" " + user_text;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = output;
        startup.hStdError = error;
        PROCESS_INFORMATION started = {};
        if (!CreateProcessW(from_utf8(launcher).c_str(), &line[0], nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                            &startup, &started)) {
            ADD_FAILURE() << "cannot start " << launcher << ", error " << GetLastError();
            return 0xDEADu;
        }
        handle_owner process(started.hProcess), thread(started.hThread);
        DWORD code = 0xDEADu;
        if (WaitForSingleObject(started.hProcess, 30000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << launcher << " did not end within 30 s";
            TerminateProcess(started.hProcess, 99);
            return code;
        }
        GetExitCodeProcess(started.hProcess, &code);
        return code;
    }

    temp_folder folder;
    std::string launcher = folder / "Acme.exe";
};

// Input from a pipe, output to a pipe, errors to a file; the exit code.
TEST_F(LauncherConsole, PipesAndFilesPassByteForByte)
{
    ASSERT_TRUE(install("tl_console.exe", launcher));
    ASSERT_TRUE(install("vm_standin_console.exe", folder / "nuv.exe"));
    SetEnvironmentVariableA("NUV_STANDIN_ECHO", "1");
    set_vm_exit_code(17);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    handle_owner in_read, in_write, out_read, out_write;
    ASSERT_TRUE(CreatePipe(&in_read.h, &in_write.h, &inherit, 0));
    ASSERT_TRUE(CreatePipe(&out_read.h, &out_write.h, &inherit, 0));
    SetHandleInformation(in_write.h, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read.h, HANDLE_FLAG_INHERIT, 0);
    handle_owner error(inheritable_file(folder / "stderr.txt", true));
    ASSERT_NE(INVALID_HANDLE_VALUE, error.h);

    const std::string input = all_bytes();
    std::string output;
    std::thread writer([&] {
        DWORD written = 0;
        WriteFile(in_write.h, input.data(), DWORD(input.size()), &written, nullptr);
        in_write.reset();
    });
    std::thread reader([&] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(out_read.h, buffer, sizeof buffer, &got, nullptr) && got > 0)
            output.append(buffer, got);
    });
    DWORD code = run_with(in_read.h, out_write.h, error.h, L"a");
    in_read.reset();
    out_write.reset();
    writer.join();
    reader.join();
    EXPECT_EQ(17u, code);
    EXPECT_TRUE(input == output) << output.size() << " bytes came out of " << input.size();
    error.reset();
    EXPECT_EQ("standin: done\n", read_file(folder / "stderr.txt"));
    vm_record record = read_vm_record(folder / "nuv.exe");
    ASSERT_TRUE(record.found);
    EXPECT_EQ(folder / "nuv.exe" + " Zorbit.nuv a", record.command_line);
}

TEST_F(LauncherConsole, FilesInAndOut)
{
    ASSERT_TRUE(install("tl_console.exe", launcher));
    ASSERT_TRUE(install("vm_standin_console.exe", folder / "nuv.exe"));
    SetEnvironmentVariableA("NUV_STANDIN_ECHO", "1");
    ASSERT_TRUE(write_file(folder / "in.txt", all_bytes()));
    handle_owner in(inheritable_file(folder / "in.txt", false));
    handle_owner out(inheritable_file(folder / "out.txt", true));
    ASSERT_NE(INVALID_HANDLE_VALUE, in.h);
    ASSERT_NE(INVALID_HANDLE_VALUE, out.h);
    EXPECT_EQ(0u, run_with(in.h, out.h, out.h, L""));
    out.reset();
    EXPECT_TRUE(all_bytes() + "standin: done\n" == read_file(folder / "out.txt"));
}

// nuv.exe before nuvw.exe beside the launcher; java.exe of JavaRuntimeDir.
TEST_F(LauncherConsole, TakesTheConsolePrograms)
{
    ASSERT_TRUE(install("tl_console.exe", launcher));
    ASSERT_TRUE(install("vm_standin_console.exe", folder / "nuv.exe"));
    ASSERT_TRUE(install("vm_standin.exe", folder / "nuvw.exe"));
    handle_owner out(inheritable_file(folder / "out.txt", true));
    EXPECT_EQ(0u, run_with(nullptr, out.h, out.h, L""));
    EXPECT_TRUE(read_vm_record(folder / "nuv.exe").found);
    EXPECT_FALSE(read_vm_record(folder / "nuvw.exe").found);

    temp_folder app;
    std::string copy = app / "Acme.exe";
    ASSERT_TRUE(install("tl_console_java.exe", copy));
    ASSERT_TRUE(write_file(app / "nuv.jar", "jar"));
    ASSERT_TRUE(install("vm_standin_console.exe", app / "runtime\\bin\\java.exe"));
    ASSERT_TRUE(install("vm_standin.exe", app / "runtime\\bin\\javaw.exe"));
    launcher = copy;
    EXPECT_EQ(0u, run_with(nullptr, out.h, out.h, L"x"));
    vm_record record = read_vm_record(app / "runtime\\bin\\java.exe");
    ASSERT_TRUE(record.found);
    EXPECT_EQ(app / "runtime\\bin\\java.exe" + " -cp \"" + app / "nuv.jar;" + app.path() + "\\lib\\*;" + app.path() +
                  "\\Acme-lib\\*\"  Nuv Acme.nuv x",
              record.command_line);
    EXPECT_FALSE(read_vm_record(app / "runtime\\bin\\javaw.exe").found);
}

// The VM's Ctrl+C reaches every process of the console: the VM sees it, the
// launcher lives on and ends with the VM's exit code.
TEST_F(LauncherConsole, CtrlCReachesTheVmAndTheLauncherLivesOn)
{
    ASSERT_TRUE(install("tl_console.exe", launcher));
    ASSERT_TRUE(install("vm_standin_console.exe", folder / "nuv.exe"));
    SetEnvironmentVariableA("NUV_STANDIN_CTRL_C", "42");
    handle_owner out(inheritable_file(folder / "out.txt", true));
    EXPECT_EQ(42u, run_with(nullptr, out.h, out.h, L"", CREATE_NEW_CONSOLE));
    EXPECT_TRUE(read_vm_record(folder / "nuv.exe").found);
}

// A script must never wait on a box: the message goes to standard error.
TEST_F(LauncherConsole, FatalMessageOnStandardError)
{
    ASSERT_TRUE(install("tl_console.exe", launcher));
    handle_owner out(inheritable_file(folder / "out.txt", true));
    handle_owner error(inheritable_file(folder / "err.txt", true));
    DWORD begin = GetTickCount();
    EXPECT_EQ(DWORD(-1), run_with(nullptr, out.h, error.h, L""));
    EXPECT_LT(GetTickCount() - begin, 10000u);
    out.reset();
    error.reset();
    EXPECT_EQ("Nuv Launcher Error: Cannot find Nuv VM Executable\r\n", read_file(folder / "err.txt"));
    EXPECT_EQ("", read_file(folder / "out.txt"));
}

// The VM inherits the three standard handles and no other: not one the
// launcher itself inherited.
TEST_F(LauncherConsole, VmInheritsOnlyTheStandardHandles)
{
    ASSERT_TRUE(install("tl_console.exe", launcher));
    ASSERT_TRUE(install("vm_standin_console.exe", folder / "nuv.exe"));
    ASSERT_TRUE(write_file(folder / "probe-file.txt", "x"));
    handle_owner probe(inheritable_file(folder / "probe-file.txt", false));
    ASSERT_NE(INVALID_HANDLE_VALUE, probe.h);
    std::string value = std::to_string(reinterpret_cast<uintptr_t>(probe.h)) + " probe-file.txt";
    SetEnvironmentVariableA("NUV_STANDIN_PROBE", value.c_str());
    // The check itself: a console program started with inheritance has it.
    ASSERT_TRUE(install("vm_standin_console.exe", folder / "direct.exe"));
    std::string copy = launcher;
    launcher = folder / "direct.exe";
    handle_owner out(inheritable_file(folder / "out.txt", true));
    run_with(nullptr, out.h, out.h, L"");
    EXPECT_EQ("inherited", read_file(folder / "direct.exe.probe"));
    launcher = copy;
    EXPECT_EQ(0u, run_with(nullptr, out.h, out.h, L""));
    SetEnvironmentVariableA("NUV_STANDIN_PROBE", nullptr);
    EXPECT_EQ("not inherited", read_file(folder / "nuv.exe.probe"));
}

// A copy that says what it needs says it there too, the page's address
// instead of the question.
TEST_F(LauncherConsole, WhatTheCopyNeedsOnStandardError)
{
    ASSERT_TRUE(install("tl_console_need.exe", launcher));
    handle_owner out(inheritable_file(folder / "out.txt", true));
    handle_owner error(inheritable_file(folder / "err.txt", true));
    EXPECT_EQ(DWORD(-1), run_with(nullptr, out.h, error.h, L""));
    out.reset();
    error.reset();
    EXPECT_EQ("Acme: Acme needs a 64-bit Java runtime, version 17 or later. None was found on this computer.\r\n"
              "Download page: https://adoptium.net/\r\n",
              read_file(folder / "err.txt"));
    EXPECT_EQ("", read_file(folder / "out.txt"));
}

// nuv-tailor list and explain name the kind of launcher a copy is.
std::string tool_output(const std::wstring& args, const std::string& file)
{
    std::wstring line = L"\"" + from_utf8(NUV_TAILOR_EXE) + L"\" " + args;
    handle_owner out(inheritable_file(file, true));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out.h;
    si.hStdError = out.h;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(from_utf8(NUV_TAILOR_EXE).c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                       &pi)) {
        WaitForSingleObject(pi.hProcess, 30000);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    out.reset();
    return read_file(file);
}

TEST_F(LauncherConsole, ListAndExplainNameTheKind)
{
    ASSERT_TRUE(install("tl_console.exe", launcher));
    std::string gui = folder / "Gui.exe";
    ASSERT_TRUE(install("tl_zorbit.exe", gui));
    EXPECT_EQ(0u, tool_output(L"list \"" + from_utf8(launcher) + L"\"", folder / "l1.txt").find("kind: console launcher\r\n"));
    EXPECT_EQ(0u, tool_output(L"list \"" + from_utf8(gui) + L"\"", folder / "l2.txt").find("kind: GUI launcher\r\n"));
    std::string json = tool_output(L"explain --json \"" + from_utf8(launcher) + L"\"", folder / "e1.txt");
    EXPECT_NE(std::string::npos, json.find("\"kind\": \"console\",")) << json;
    std::string text = tool_output(L"explain \"" + from_utf8(launcher) + L"\"", folder / "e2.txt");
    EXPECT_NE(std::string::npos, text.find("\r\nkind: console launcher: ")) << text;
    text = tool_output(L"explain \"" + from_utf8(gui) + L"\"", folder / "e3.txt");
    EXPECT_NE(std::string::npos, text.find("\r\nkind: GUI launcher: ")) << text;
}

}  // namespace
