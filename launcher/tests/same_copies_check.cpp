// same_copies_check DIR NAME...: each copy DIR\linux\NAME.exe (made by the
// build machine's nuv-tailor) reads back through Windows' own calls as
// DIR\windows\NAME.exe (made by nuv-tailor.exe) does: the same resources in
// the same order, version information and icon; and each starts the native
// VM beside it with the same command line and passes its exit code back.
// The checksum of each is right.
#include <gtest/gtest.h>
#include <windows.h>
#include <imagehlp.h>

#include <map>
#include <string>
#include <vector>

#include "pe_resources.h"
#include "rig/launcher_rig.h"
#include "windows_readback.h"

namespace {

std::string dir;
std::vector<std::string> names;

struct version_view {
    bool found = false;
    std::map<std::wstring, std::wstring> strings;
    VS_FIXEDFILEINFO fixed{};
    DWORD translation = 0;
    bool operator==(const version_view& o) const
    {
        return found == o.found && strings == o.strings && translation == o.translation &&
               memcmp(&fixed, &o.fixed, sizeof fixed) == 0;
    }
};

version_view version_of(const std::string& exe)
{
    version_view v;
    v.found = windows_version(wide(exe), {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                          L"LegalCopyright", L"LegalTrademarks", L"OriginalFilename",
                                          L"ProductName", L"ProductVersion", L"Comments"},
                              v.strings, v.fixed, v.translation);
    return v;
}

struct start_view {
    DWORD exit_code = 0;
    bool vm_ran = false;
    std::string vm_line;
};

// The copy as Zorbit.exe with the stand-in VM beside it, started with two
// arguments; the same folder for each copy, so that the lines compare.
start_view start(const std::string& copy, const temp_folder& folder)
{
    start_view v;
    std::string exe = folder / "Zorbit.exe", vm = folder / "nuvw.exe";
    DeleteFileA((folder / "nuvw.txt").c_str());
    EXPECT_TRUE(install(copy, exe));
    EXPECT_TRUE(install("vm_standin.exe", vm));
    v.exit_code = run_to_end(exe, L"\"" + wide(exe) + L"\" a \"b c\"");
    vm_record record = read_vm_record(vm);
    v.vm_ran = record.found;
    v.vm_line = record.command_line;
    DeleteFileA(exe.c_str());
    DeleteFileA(vm.c_str());
    return v;
}

TEST(SameCopies, ReadBackAndStartAlike)
{
    ASSERT_FALSE(names.empty()) << "usage: same_copies_check DIR NAME...";
    set_vm_exit_code(7);
    temp_folder folder("same");
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::string linux_copy = dir + "\\linux\\" + name + ".exe", windows_copy = dir + "\\windows\\" + name + ".exe";
        std::vector<resource_item> a, b;
        std::string error;
        ASSERT_TRUE(read_resources(linux_copy, a, error)) << error;
        ASSERT_TRUE(read_resources(windows_copy, b, error)) << error;
        ASSERT_EQ(b.size(), a.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(b[i].type + "/" + b[i].name, a[i].type + "/" + a[i].name) << i;
            EXPECT_EQ(b[i].language, a[i].language) << a[i].type << "/" << a[i].name;
            EXPECT_TRUE(b[i].bytes == a[i].bytes) << a[i].type << "/" << a[i].name << ": the bytes differ";
        }
        EXPECT_TRUE(version_of(windows_copy) == version_of(linux_copy)) << "version information differs";
        // The loader checks a set checksum of drivers and system files: it must be right.
        for (const auto& copy : {linux_copy, windows_copy}) {
            DWORD in_header = 0, computed = 0;
            ASSERT_EQ(DWORD(CHECKSUM_SUCCESS), MapFileAndCheckSumA(copy.c_str(), &in_header, &computed)) << copy;
            EXPECT_EQ(computed, in_header) << copy << ": the checksum";
        }
        for (int size : {16, 32, 48}) {
            std::string error_a, error_b;
            std::vector<uint32_t> pixels = windows_icon_pixels(wide(linux_copy), size, error_a);
            EXPECT_TRUE(pixels == windows_icon_pixels(wide(windows_copy), size, error_b))
                << size << " pixels: " << error_a << " / " << error_b;
        }
        start_view from_linux = start(linux_copy, folder), from_windows = start(windows_copy, folder);
        EXPECT_TRUE(from_linux.vm_ran) << "the VM did not start";
        EXPECT_EQ(7u, from_linux.exit_code);
        EXPECT_EQ(from_windows.exit_code, from_linux.exit_code);
        EXPECT_EQ(from_windows.vm_line, from_linux.vm_line);
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        dir = argv[1];
    names.assign(argv + (argc > 1 ? 2 : 1), argv + argc);
    return RUN_ALL_TESTS();
}
