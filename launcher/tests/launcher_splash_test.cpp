// The launcher's splash as the user and the application meet it: the tailored
// launcher shows it, starts the VM after the first paint, and leaves it up
// until another process posts WM_QUIT to the window of class "NUV_SPLASH".
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "rig/launcher_rig.h"
#include "splash_screen.h"
#include "windows_readback.h"

namespace {

// Reads the performance counter, which counts at one rate across processes, so a tick taken here
// before the launcher starts can be set against the start tick in the VM's record.
long long now_ticks()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// Turns a tick difference into milliseconds. Multiplying as a double before dividing keeps the
// fraction: 15000 ticks at 10000000 a second give 1.5.
double ms_between(long long from, long long to)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(to - from) * 1000.0 / double(f.QuadPart);
}

// Polls the VM's record every 20 ms and returns true once it holds a command line. On a timeout it
// returns false, with the last reading left in record. The unsigned difference of tick counts
// stays right when GetTickCount wraps round to zero.
bool wait_for_vm(const std::string& vm, DWORD timeout, vm_record& record)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeout; Sleep(20)) {
        // The log appears before it is written: wait for the line too.
        record = read_vm_record(vm);
        if (record.found && !record.command_line.empty())
            return true;
    }
    return false;
}

// A launcher copy installed as <folder>\Zorbit.exe with the stand-in VM as
// nuvw.exe beside it; the VM keeps running until released.
class LauncherSplash : public ::testing::Test {
protected:
    // The folder comes first because the paths below are built from it, and members are
    // initialised in the order they are declared.
    temp_folder dir{"nuvs"};
    std::string launcher = dir / "Zorbit.exe";
    std::string vm = dir / "nuvw.exe";
    // The process id in the name keeps two test runs at the same time from releasing each other's
    // VM.
    std::string hold_name = "nuv_splash_test_hold_" + std::to_string(GetCurrentProcessId());
    // A manual-reset event, so once set it stays set: a test may set it before the VM even starts,
    // and setting it again in TearDown does no harm.
    HANDLE hold = CreateEventA(nullptr, TRUE, FALSE, hold_name.c_str());

    void SetUp() override
    {
        ASSERT_TRUE(install("vm_standin.exe", vm));
        SetEnvironmentVariableA("NUV_STANDIN_HOLD", hold_name.c_str());
        // An exit code other than 0 shows that the launcher hands on the VM's code and not one of
        // its own.
        set_vm_exit_code(7);
    }
    void TearDown() override
    {
        // Release the VM first: a test that stopped at a failed ASSERT may have left it waiting on
        // the event.
        SetEvent(hold);
        CloseHandle(hold);
        SetEnvironmentVariableA("NUV_STANDIN_HOLD", nullptr);
    }
};

} // namespace

TEST_F(LauncherSplash, StaysWhileTheVmRunsUntilTheApplicationPostsQuit)
{
    ASSERT_TRUE(install("tl_splash.exe", launcher));
    std::string bmp = file_bytes(built_file("small_8bit.bmp"));
    // A BMP's file header and info header take 14 + 40 = 54 bytes, so anything longer holds pixel
    // data too.
    ASSERT_GT(bmp.size(), 54u);
    child_process app;
    ASSERT_TRUE(app.start(launcher, wide("\"" + launcher + "\"")));

    HWND window = wait_for_splash(20000);
    ASSERT_TRUE(window) << "no window of class NUV_SPLASH";
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // The splash has to belong to the launcher process itself, not to the VM it starts.
    EXPECT_EQ(app.id(), owner);
    RECT r;
    GetWindowRect(window, &r);
    // The window is centred on the primary screen: at 1920x1080 a 300x200 splash has its corner at
    // (810, 440).
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(300, r.right - r.left);
    EXPECT_EQ(200, r.bottom - r.top);
    EXPECT_EQ((sw - 300) / 2, r.left);
    EXPECT_EQ((sh - 200) / 2, r.top);
    EXPECT_EQ("Zorbit", window_text(window));

    vm_record record;
    ASSERT_TRUE(wait_for_vm(vm, 20000, record)) << "the VM did not start";
    EXPECT_NE(std::string::npos, record.command_line.find("Zorbit.nuv")) << record.command_line;

    // The VM runs; the launcher does not take the splash down by itself.
    std::string diff;
    // The window can exist before its picture is on the screen, so compare for up to 5 seconds. An
    // empty diff means a match; otherwise the last difference is what the failure prints.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 5000; Sleep(100))
        if ((diff = mismatch(capture(r), bmp, 300, 200)).empty())
            break;
    EXPECT_EQ("", diff);
    // Give the launcher time to close the window wrongly, then check that the very same window is
    // still there.
    Sleep(300);
    EXPECT_EQ(window, FindWindowA("NUV_SPLASH", nullptr));

    ASSERT_TRUE(PostMessageA(window, WM_QUIT, 0, 0));
    EXPECT_TRUE(wait_gone(5000)) << "the splash stayed after WM_QUIT";
    // The launcher, and with it the VM it waits for, goes on running.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, app.id());
    ASSERT_TRUE(process);
    // A wait that times out means the process is still running half a second after its splash
    // went.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(process, 500)) << "the launcher ended with its splash";
    CloseHandle(process);

    SetEvent(hold);  // the application ends
    DWORD code = 0;
    ASSERT_TRUE(app.wait(20000, &code));
    EXPECT_EQ(7u, code);
}

TEST_F(LauncherSplash, WindowThatNeverPaintsHoldsTheVmBackAtMost3000ms)
{
    ASSERT_TRUE(install("tl_splash_never_paints.exe", launcher));
    // Set beforehand so that the VM need not be released later: this test measures when it starts,
    // not how long it stays.
    SetEvent(hold);
    // Taken before the process is created, so the delay includes the launcher's own start-up.
    long long started = now_ticks();
    child_process app;
    ASSERT_TRUE(app.start(launcher, wide("\"" + launcher + "\"")));
    EXPECT_TRUE(wait_for_splash(20000)) << "no window of class NUV_SPLASH";
    vm_record record;
    ASSERT_TRUE(wait_for_vm(vm, 30000, record));
    double delay = ms_between(started, record.started);
    std::printf("launcher start to VM start: %.0f ms\n", delay);
    // A behaviour bound with a generous margin, not a speed goal.
    EXPECT_GE(delay, 2900.0);
    EXPECT_LE(delay, 7000.0);
    DWORD code = 0;
    EXPECT_TRUE(app.wait(20000, &code));
}

TEST_F(LauncherSplash, RefusedBitmapMeansNoSplashAndNoWait)
{
    ASSERT_TRUE(install("tl_splash_refused.exe", launcher));
    SetEvent(hold);
    long long started = now_ticks();
    child_process app;
    ASSERT_TRUE(app.start(launcher, wide("\"" + launcher + "\"")));
    vm_record record;
    bool seen = false;
    // Look for the window before reading the record in each round, and stop as soon as the VM has
    // left one. Once seen is true it stays true.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 20000 && !record.found; Sleep(5)) {
        seen = seen || FindWindowA("NUV_SPLASH", nullptr);
        record = read_vm_record(vm);
    }
    ASSERT_TRUE(record.found);
    double delay = ms_between(started, record.started);
    std::printf("launcher start to VM start: %.0f ms\n", delay);
    EXPECT_FALSE(seen);
    // The limit lies well below the 3000 ms that a window without a paint costs, so a launcher
    // that waited in vain would fail here.
    EXPECT_LT(delay, 2000.0) << "the launcher waited for a splash it does not show";
    DWORD code = 0;
    EXPECT_TRUE(app.wait(20000, &code));
    EXPECT_EQ(7u, code);
}

TEST_F(LauncherSplash, CopyTailoredByTheToolShowsItsSplash)
{
    // A plain copy of the launcher, given its launch line, CONFIG and bitmap,
    // an icon and version information by nuv-tailor.
    const std::string tool = std::string("Z:") + NUV_TAILOR_EXE;
    const std::string bitmap = built_file("big_4bit.bmp");
    // The whole CONFIG stands in quotes because the command line is split at spaces; the | and ;
    // in it belong to the CONFIG's own syntax.
    std::string line = "\"" + tool + "\" write \"" + built_file("tailored_bare.exe") + "\" \"" + launcher +
                       "\" --launch-line Zorbit.nuv --config \"SplashScreenTitle=Tailored|"
                       "SplashScreen=640x480;LOGO\" --splash LOGO \"" + bitmap + "\" --icon \"" +
                       built_file("app_test.ico") + "\" --version \"ProductName=Zorbit demo\" --version FileVersion=1.2";
    ASSERT_EQ(0u, run_to_end(tool, wide(line)));
    std::map<std::wstring, std::wstring> strings;
    VS_FIXEDFILEINFO fixed{};
    DWORD translation = 0;
    ASSERT_TRUE(windows_version(wide(launcher), {L"ProductName"}, strings, fixed, translation));
    EXPECT_EQ(L"Zorbit demo", strings[L"ProductName"]);
    std::string error;
    // A full 32x32 image is 1024 pixels; any other count prints the reason held in error.
    EXPECT_EQ(size_t(32 * 32), windows_icon_pixels(wide(launcher), 32, error).size()) << error;

    child_process app;
    ASSERT_TRUE(app.start(launcher, wide("\"" + launcher + "\"")));
    HWND window = wait_for_splash(20000);
    ASSERT_TRUE(window) << "no window of class NUV_SPLASH";
    RECT r;
    GetWindowRect(window, &r);
    // The size comes from the bitmap, 320x240, and not from the 640x480 in the SplashScreen entry,
    // which is a screen size.
    EXPECT_EQ(320, r.right - r.left);
    EXPECT_EQ(240, r.bottom - r.top);
    EXPECT_EQ("Tailored", window_text(window));
    std::string bmp = file_bytes(bitmap), diff;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 5000; Sleep(100))
        if ((diff = mismatch(capture(r), bmp, 320, 240)).empty())
            break;
    EXPECT_EQ("", diff);
    vm_record record;
    ASSERT_TRUE(wait_for_vm(vm, 20000, record));
    EXPECT_NE(std::string::npos, record.command_line.find("Zorbit.nuv")) << record.command_line;
    PostMessageA(window, WM_QUIT, 0, 0);
    EXPECT_TRUE(wait_gone(5000));
    SetEvent(hold);
    DWORD code = 0;
    ASSERT_TRUE(app.wait(20000, &code));
    EXPECT_EQ(7u, code);
}
