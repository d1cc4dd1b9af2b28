// Copies made by nuv_tailored_launcher hold exactly the resources asked for.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "resource_listing.h"
#include "windows_readback.h"

namespace {

// The result keeps its closing separator, so callers append a bare file name; a path with no
// separator gives an empty string, since npos + 1 is 0.
std::string here()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    return dir.substr(0, dir.find_last_of("\\/") + 1);
}

// Binary mode keeps each CR LF pair as stored, so sizes and bytes compare exactly. A file that
// cannot be opened gives an empty string, not an error.
std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string source_dir = std::string("Z:") + SOURCE_DIR + "/";

} // namespace

TEST(TailoredCopy, HoldsTheTextsByteForByteAndTheBitmapFiles)
{
    std::map<std::string, std::string> expected = {
        {"TEXT/LAUNCHLINE", "Zorbit.nuv\r\nsecond line"},
        {"TEXT/CONFIG", "UseJavaVM=true|SplashScreen=640x480;SMALL|SplashScreen=1024x768;LARGE|"
                        "Title=caf\xc3\xa9"},
        {"SPLASHSCREEN/SMALL", file_bytes(source_dir + "tailored_copy_test.cpp")},
        {"SPLASHSCREEN/LARGE", file_bytes(source_dir + "CMakeLists.txt")},
    };
    // An unreadable source file would make the expected value empty, so the test stops here before
    // an empty resource could match it.
    ASSERT_GT(expected["SPLASHSCREEN/SMALL"].size(), 100u);
    EXPECT_EQ(expected, named_resources(here() + "tailored_launch_line.exe"));
}

// The maps must have the same keys, so an empty CONFIG has to be present in the copy; leaving it
// out fails the test.
TEST(TailoredCopy, CommandLineAndEmptyConfigInItsOutputDir)
{
    std::map<std::string, std::string> expected = {
        {"TEXT/COMMANDLINE", "-+ -x -- Other.nuv"},
        {"TEXT/CONFIG", ""},
    };
    EXPECT_EQ(expected, named_resources(here() + "elsewhere\\tailored_command_line.exe"));
}

TEST(TailoredCopy, WithoutOptionsHoldsNoTexts)
{
    EXPECT_TRUE(named_resources(here() + "tailored_bare.exe").empty());
}

TEST(TailoredCopy, IsAThirtyTwoBitGuiProgram)
{
    std::string image = file_bytes(here() + "tailored_launch_line.exe");
    ASSERT_GT(image.size(), 0x100u);
    DWORD pe = *reinterpret_cast<const DWORD*>(&image[0x3c]);
    // Subsystem ends 0x5e bytes past the PE signature (4 for the signature, 20 for the file
    // header, 68 to the field, 2 for itself), so 0x60 bytes cover both fields read below.
    ASSERT_LT(pe + 0x60, image.size());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(&image[pe]);
    EXPECT_EQ(IMAGE_FILE_MACHINE_I386, nt->FileHeader.Machine);
    EXPECT_EQ(IMAGE_SUBSYSTEM_WINDOWS_GUI, nt->OptionalHeader.Subsystem);
}

TEST(TailoredCopy, ZorbitExampleHoldsItsLaunchLineAndConfig)
{
    std::map<std::string, std::string> expected = {
        {"TEXT/LAUNCHLINE", "Zorbit.nuv"},
        {"TEXT/CONFIG", "UseJavaVM=true"},
    };
    EXPECT_EQ(expected, named_resources(std::string("Z:") + ZORBIT_EXE));
}

// The shipped example as Explorer and the file's properties show it.
TEST(TailoredCopy, ZorbitExampleShowsItsIconAndVersion)
{
    // The range constructor widens char by char without a code page, which holds for ASCII paths
    // only.
    const std::wstring zorbit = L"Z:" + std::wstring(STAGED_ZORBIT_EXE, STAGED_ZORBIT_EXE + strlen(STAGED_ZORBIT_EXE));
    std::map<std::wstring, std::wstring> strings;
    VS_FIXEDFILEINFO fixed{};
    DWORD translation = 0;
    ASSERT_TRUE(windows_version(zorbit, {L"ProductName", L"FileVersion", L"ProductVersion", L"OriginalFilename"},
                                strings, fixed, translation));
    std::wstring version(NUV_VERSION, NUV_VERSION + strlen(NUV_VERSION));
    EXPECT_EQ(L"Zorbit", strings[L"ProductName"]);
    EXPECT_EQ(version, strings[L"FileVersion"]);
    EXPECT_EQ(version, strings[L"ProductVersion"]);
    EXPECT_EQ(L"Zorbit.exe", strings[L"OriginalFilename"]);
    // version_resource stores 0 in both halves when FileVersion is not a dotted number, so a
    // nonzero half shows that the text was parsed.
    EXPECT_NE(0u, fixed.dwFileVersionMS | fixed.dwFileVersionLS);

    const std::wstring icon = L"Z:" + std::wstring(ZORBIT_ICO, ZORBIT_ICO + strlen(ZORBIT_ICO));
    for (int size : {16, 32, 48}) {
        std::string error;
        std::vector<uint32_t> drawn = windows_icon_pixels(zorbit, size, error);
        // windows_icon_pixels returns no pixels on failure. Checking the count first keeps two
        // empty results from passing as equal below.
        ASSERT_EQ(size_t(size * size), drawn.size()) << size << ": " << error;
        EXPECT_TRUE(drawn == windows_icon_file_pixels(icon, size)) << size << " pixels differ from zorbit.ico's";
    }
}
