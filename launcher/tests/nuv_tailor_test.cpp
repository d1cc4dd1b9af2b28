// nuv-tailor as its users run it: writes into a copy of a built launcher,
// refuses bad input without leaving a file behind, lists what a copy holds.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "bmp_maker.h"
#include "icon_maker.h"
#include "rig/launcher_rig.h"
#include "resource_listing.h"
#include "splash_bitmap.h"
#include "windows_readback.h"

namespace {

// The tool is reached through drive Z:, which Wine maps to the root of the Unix file system by
// default.
const std::string tool = std::string("Z:") + NUV_TAILOR_EXE;

// What one run of the tool gave. The exit code starts at a value that no test expects, so a tool
// that could not be started fails the checks on its code as well.
struct run_result {
    DWORD exit_code = 0xFFFFFFFF;
    std::string output;  // standard output and error together
};

// Converts UTF-8 to UTF-16 in one call. The buffer has one unit for each input byte, which is
// enough: a two-byte character becomes one unit and a four-byte one becomes two. The string is
// then cut to the count returned, which is 0 for empty input.
std::wstring utf16(const std::string& utf8)
{
    std::wstring out(utf8.size(), L'\0');
    out.resize(size_t(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &out[0], int(out.size()))));
    return out;
}

// Wraps an argument in quotes and puts a backslash before each quote inside it, so x "y" arrives
// at the tool as one argument with its quotes. Backslashes are not doubled: an argument passed
// here must not end in one or have one directly before a quote.
std::wstring quoted(const std::string& arg)
{
    std::wstring out = L"\"";
    for (wchar_t c : utf16(arg)) {
        if (c == L'"')
            out += L'\\';
        out += c;
    }
    return out + L"\"";
}

// Lists the names directly in a folder, subfolders included but without their contents. Tests
// compare the count to find leftover files. A search that fails gives an empty list.
std::vector<std::string> folder_names(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Windows returns the folder itself and its parent as entries too; they would add two
            // to the counts.
            if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..")
                names.push_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return names;
}

// Gives each test a temporary folder of its own and runs the tool in a child process, so what is
// checked is its exit code, its printed text and the files it leaves.
class NuvTailor : public ::testing::Test {
protected:
    temp_folder dir{"nuvt"};
    // Numbers the output files so that each run within a test has its own.
    int runs = 0;

    std::string at(const std::string& name) const { return dir / name; }

    // Writes a bitmap made from the spec and returns its path, ready to be an argument. The check
    // is an EXPECT because an ASSERT can stand only in a function that returns void.
    std::string bitmap(const std::string& name, bmp_spec spec)
    {
        EXPECT_TRUE(write_file(at(name), make_bmp(spec)));
        return at(name);
    }

    // Arguments in UTF-8, given to the tool as UTF-16.
    run_result run(const std::vector<std::string>& args)
    {
        // The program's own path comes first on the line, as Windows programs expect, and the
        // arguments follow, each quoted.
        std::wstring line = quoted(tool);
        for (const auto& a : args)
            line += L" " + quoted(a);
        std::string log = at("tool-output-" + std::to_string(++runs) + ".txt");
        tool_run ran = run_to_file(utf16(tool), line, log);
        run_result result;
        if (ran.started)
            result.exit_code = ran.exit_code;
        else
            ADD_FAILURE() << "cannot start " << tool;
        // Drops the carriage returns, so the expected texts can end their lines in a plain \n.
        for (char c : file_bytes(log))
            if (c != '\r')
                result.output += c;
        // The output file has to go before the test looks at the folder: tests count the files
        // there to show that the tool left none of its own.
        DeleteFileA(log.c_str());
        return result;
    }
};

// Sums up a byte string as its length and a 32-bit FNV-1a hash: XOR in a byte, multiply, and let
// the product wrap. It serves to compare test data and keep messages short, not to protect
// anything.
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
    // The map came in by value, so it can be changed in place. TEXT resources stay as they are
    // because they read well in a failure message.
    for (auto& [key, bytes] : resources)
        if (key.rfind("TEXT/", 0) != 0)
            bytes = digest(bytes);
    return resources;
}

// Names two bitmaps, so a write with this CONFIG needs both SMALL and LARGE, either given or
// already in the source. It is an array and not a pointer, which lets sizeof give its length plus
// the terminator.
const char zorbit_config[] =
    "UseJavaVM=true|SplashScreenTitle=Zorbit|SplashScreen=640x480;SMALL|SplashScreen=1024x768;LARGE";

// The version strings of the application copies (UTF-8 here); the build's
// tailored_icon_version copy is given the same.
const std::vector<std::pair<std::string, std::string>> app_version = {
    {"CompanyName", "Zorbit Works \"Ltd\" \\ \xce\xa9"},
    {"FileDescription", "Zorbit \xe2\x80\x93 d\xc3\xa9mo \xe2\x98\x83 \xf0\x9f\x98\x80"},
    {"FileVersion", "1.2.3"},
    {"ProductVersion", "2.0 beta"},
    {"ProductName", "Zorbit"},
    {"LegalCopyright", "\xc2\xa9 2026; all rights"},
};

// The ten keys the tool accepts. Reading all of them back, and not just those a test gave, shows
// when a string is left over from an earlier version resource.
const std::vector<std::wstring> all_version_keys = {
    L"CompanyName",    L"FileDescription",  L"FileVersion", L"InternalName",   L"LegalCopyright",
    L"LegalTrademarks", L"OriginalFilename", L"ProductName", L"ProductVersion", L"Comments"};

// Turns each pair into two arguments, --version and KEY=VALUE, in the order of the list.
std::vector<std::string> version_options(const std::vector<std::pair<std::string, std::string>>& strings)
{
    std::vector<std::string> args;
    for (const auto& [key, value] : strings)
        args.insert(args.end(), {"--version", key + "=" + value});
    return args;
}

// Takes the first list by value and appends to that copy, so fixed arguments and generated ones
// can be joined inside a call.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The version information of a file as the Windows calls report it, independent of the tool's own
// listing.
struct windows_version_info {
    bool found = false;
    std::map<std::wstring, std::wstring> strings;
    VS_FIXEDFILEINFO fixed{};
    DWORD translation = 0;
    std::map<std::wstring, UINT> lengths;  // as VerQueryValueW gives them
};

// Reads the file again on each call, so a test that rewrites a copy has to call it anew to see the
// change. When nothing is found, found stays false and the rest is empty.
windows_version_info version_of(const std::string& exe)
{
    windows_version_info v;
    v.found = windows_version(utf16(exe), all_version_keys, v.strings, v.fixed, v.translation, &v.lengths);
    return v;
}

// Builds the reference picture row by row from the top. The order matters: pixel_mismatch compares
// by index and turns an index back into a position.
std::vector<uint32_t> expected_icon_pixels(int size)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            pixels.push_back(test_icon_colour(size, x, y));
    return pixels;
}

// The first pixel that differs, or empty.
std::string pixel_mismatch(const std::vector<uint32_t>& expected, const std::vector<uint32_t>& drawn, int size)
{
    // Compare the counts first: the loop below indexes both lists, and an icon that could not be
    // drawn shows up here as too few pixels.
    if (drawn.size() != expected.size())
        return std::to_string(drawn.size()) + " pixels drawn, " + std::to_string(expected.size()) + " expected";
    for (size_t i = 0; i < drawn.size(); ++i)
        if (drawn[i] != expected[i]) {
            char text[96];
            // Index to position: in a 16-pixel icon, index 35 is x = 35 % 16 = 3 and y = 35 / 16 =
            // 2.
            std::snprintf(text, sizeof text, "pixel (%d, %d): %06x, expected %06x", int(i % size), int(i / size),
                          unsigned(drawn[i]), unsigned(expected[i]));
            return text;
        }
    return "";
}

// Holds a program file open for reading its resources. Loaded as a data file, none of its code
// runs. The destructor releases it, and tests put it in a block of its own where they go on to
// rewrite the file, since a loaded file cannot be replaced. It must not be copied, or the module
// would be freed twice.
struct module_resources {
    HMODULE module;
    explicit module_resources(const std::string& exe)
        : module(LoadLibraryExW(utf16(exe).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE))
    {
    }
    ~module_resources()
    {
        // Loading may have failed; tests check the module themselves where they need it.
        if (module)
            FreeLibrary(module);
    }
};

} // namespace

TEST_F(NuvTailor, WritesTheCopyAndListsWhatItHolds)
{
    // The spec's first three values are width, height and bits per pixel.
    std::string small = bitmap("small.bmp", bmp_spec{30, 20, 8});
    std::string large = bitmap("large.bmp", bmp_spec{40, 30, 24});
    // The second bitmap is named in lower case on purpose: the name is stored in capitals, and it
    // matches the LARGE in the CONFIG.
    run_result w = run({"write", built_file("tailored_bare.exe"), at("Zorbit.exe"), "--launch-line", "Zorbit.nuv",
                        "--config", zorbit_config, "--splash", "SMALL", small, "--splash", "large", large});
    ASSERT_EQ(0u, w.exit_code) << w.output;

    std::map<std::string, std::string> expected = {
        {"TEXT/LAUNCHLINE", "Zorbit.nuv"},
        {"TEXT/CONFIG", zorbit_config},
        {"SPLASHSCREEN/SMALL", digest(file_bytes(small))},
        {"SPLASHSCREEN/LARGE", digest(file_bytes(large))},
    };
    // The whole maps are compared, so a named resource that nobody asked for fails the test just
    // as a missing one does.
    EXPECT_EQ(expected, digested(named_resources(at("Zorbit.exe"))));

    run_result l = run({"list", at("Zorbit.exe")});
    ASSERT_EQ(0u, l.exit_code) << l.output;
    // Each expected line is searched for with its line end, so extra text after it, such as a
    // warning, would not match. The CONFIG's size leaves out the terminator that sizeof counts.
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
    // Three bitmaps of different size and depth, so that their digests cannot be mistaken for one
    // another.
    std::string small = bitmap("small.bmp", bmp_spec{30, 20, 8});
    std::string large = bitmap("large.bmp", bmp_spec{40, 30, 24});
    std::string other = bitmap("other.bmp", bmp_spec{50, 10, 4});
    // The source for the second write: a copy that already holds a launch line, a CONFIG and both
    // bitmaps.
    ASSERT_EQ(0u, run({"write", built_file("tailored_bare.exe"), at("first.exe"), "--launch-line", "Zorbit.nuv",
                       "--config", zorbit_config, "--splash", "SMALL", small, "--splash", "LARGE", large})
                      .exit_code);
    // The CONFIG kept names SMALL and LARGE: both are there, one of them anew.
    run_result w = run({"write", at("first.exe"), at("second.exe"), "--command-line", "Other.nuv -x",
                        "--splash", "Small", other});
    ASSERT_EQ(0u, w.exit_code) << w.output;
    // Four resources again: a command line takes the place of a launch line, Small replaces SMALL
    // whatever its case, and what the second call does not mention is carried over.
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
    // The exchange works the other way as well: a launch line removes the command line. CONFIG and
    // both bitmaps are expected unchanged from the step before.
    expected.erase("TEXT/COMMANDLINE");
    expected["TEXT/LAUNCHLINE"] = "Third.nuv";
    EXPECT_EQ(expected, digested(named_resources(at("second.exe"))));
}

TEST_F(NuvTailor, RefusesBadInputAndLeavesNoFileBehind)
{
    // Icon files broken in one field each, from a good one of two images.
    const std::string good_icon = make_icon({{16}, {32}});
    // Keeps the first keep bytes of the good icon and overwrites some at an offset. In an icon
    // file a 6-byte header (reserved, type, count, two bytes each) is followed by a 16-byte entry
    // for each image, with its data size at byte 8 and its data offset at byte 12 of the entry.
    auto icon_with = [&](const std::string& name, size_t offset, const std::string& bytes,
                         size_t keep = std::string::npos) {
        std::string file = good_icon.substr(0, keep);
        file.replace(offset, bytes.size(), bytes);
        EXPECT_TRUE(write_file(at(name), file));
        return at(name);
    };
    // The first header field must be 0; here it reads 1. The byte strings are given with a length
    // because they contain zero bytes, which would otherwise end them.
    std::string icon_reserved = icon_with("reserved.ico", 0, std::string("\x01\x00", 2));
    // Type 2 in the second field marks a cursor, where an icon has 1.
    std::string icon_cursor = icon_with("cursor.ico", 2, std::string("\x02\x00", 2));
    // A complete header that announces no images, with nothing after it.
    std::string icon_empty = icon_with("empty.ico", 4, std::string("\x00\x00", 2), 6);
    // The count says 5 but just two entries are kept: 6 + 16 * 5 = 86 bytes are needed and the
    // file has 38.
    std::string icon_directory = icon_with("directory.ico", 4, std::string("\x05\x00", 2), 6 + 16 * 2);
    // Offset 30 is the size field of the second entry. The little-endian bytes make 0x100000, the
    // 1048576 bytes the message names.
    std::string icon_size = icon_with("size.ico", 6 + 16 + 8, std::string("\x00\x00\x10\x00", 4));
    // Offset 18 is the data offset of the first entry, now 1048576 and far past the end of the
    // file.
    std::string icon_offset = icon_with("offset.ico", 6 + 12, std::string("\x00\x00\x10\x00", 4));
    // Changes no bytes and just cuts the file to 4, less than the 6-byte header.
    std::string icon_short = icon_with("short.ico", 0, "", 4);
    // UTF-16 with its byte order mark. The byte FF can't occur in UTF-8, so the message points at
    // byte 1.
    ASSERT_TRUE(write_file(at("utf16.manifest"), std::string("\xff\xfe<\0a\0>\0", 8)));
    ASSERT_TRUE(write_file(at("text.manifest"), "just words"));
    ASSERT_TRUE(write_file(at("html.manifest"), "<?xml version=\"1.0\"?>\n<!-- x -->\n<html></html>\n"));
    // The namespace is right but the root element is not closed.
    ASSERT_TRUE(write_file(at("open.manifest"), "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\">\n"));
    // What Windows refuses to start though Wine starts it.
    const std::string asm_v1 = "xmlns=\"urn:schemas-microsoft-com:asm.v1\"";
    // Here the root is closed and an element inside it is not, so looking at the outer tag alone
    // would miss it.
    ASSERT_TRUE(write_file(at("inner.manifest"), "<assembly " + asm_v1 + " manifestVersion=\"1.0\"><a></assembly>"));
    ASSERT_TRUE(write_file(at("no_ns.manifest"), "<assembly manifestVersion=\"1.0\"></assembly>"));
    ASSERT_TRUE(write_file(at("no_version.manifest"), "<assembly " + asm_v1 + "></assembly>"));
    ASSERT_TRUE(write_file(at("bare.manifest"), "<assembly/>"));
    // A complete manifest followed by a second root element, which XML does not allow.
    ASSERT_TRUE(write_file(at("after.manifest"), "<assembly " + asm_v1 + " manifestVersion=\"1.0\"></assembly><x/>"));
    // C0 AF is a slash encoded in two bytes where one would do, which UTF-8 forbids. The text
    // before it is 73 bytes long, hence byte 74 in the expected message.
    ASSERT_TRUE(write_file(at("overlong.manifest"), "<assembly " + asm_v1 + " manifestVersion=\"1.0\">\xc0\xaf</assembly>"));
    // The start of a PNG file: the 8-byte signature, then an IHDR chunk with width 0x12c = 300 and
    // height 0x30 = 48. The tool can tell the size from these bytes; what follows is filler.
    ASSERT_TRUE(write_file(at("big.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\x2c\0\0\0\x30\x08\x06\0\0\0", 29) +
                                              std::string(20, 'x')));
    bmp_spec top_down;
    // A negative height in a BMP header means that the rows are stored from the top down.
    top_down.stored_height = -6;
    bmp_spec sixteen;
    sixteen.bits = 16;
    bmp_spec rle;
    rle.bits = 8;
    // Compression 1 is run-length encoding for 8 bits per pixel, so the depth alone is acceptable
    // and the compression is what gets refused.
    rle.compression = 1;
    std::string good = bitmap("good.bmp", bmp_spec{});
    std::string refused_top_down = bitmap("topdown.bmp", top_down);
    std::string refused_16 = bitmap("sixteen.bmp", sixteen);
    std::string refused_rle = bitmap("rle.bmp", rle);
    // Starts with the letters of a BMP file but ends within the headers.
    ASSERT_TRUE(write_file(at("short.bmp"), "BM not a bitmap"));
    // What common image tools save when asked for a "bitmap" or given another format.
    bmp_spec v5;
    // 124 is the size of a BITMAPV5HEADER; the accepted header has 40 bytes.
    v5.header_size = 124;
    bmp_spec thirty_two;
    thirty_two.bits = 32;
    std::string refused_v5 = bitmap("v5.bmp", v5);
    std::string refused_32 = bitmap("thirtytwo.bmp", thirty_two);
    // Signature and chunk name are enough to recognise the format, so the message can name what
    // the file really is.
    ASSERT_TRUE(write_file(at("image.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + std::string(80, 'x')));
    ASSERT_TRUE(write_file(at("photo.jpg"), std::string("\xff\xd8\xff\xe0\0\x10JFIF", 10) + std::string(80, 'x')));
    const std::string remedy = "; save it as an uncompressed 24-bit Windows BMP (version 3 header)";
    const std::string bare = built_file("tailored_bare.exe");
    // The output of the write rows that name one. No row may create it, so it is missing at the
    // start of each.
    const std::string out = at("out.exe");
    // One refused call: the arguments, and a part of the message that it must print.
    struct row {
        std::vector<std::string> args;
        std::string message;
    };
    // Each row should have a single fault, so that the expected message can come from that alone.
    // Entries of a CONFIG are counted from 1 and empty ones count too: in
    // UseJavaVM=true||SplashScreenTitle=x the second is the empty one. Some faulty files appear in
    // two rows, one for the reason and one for the advice that follows it. A new row needs its
    // input files written above, before the files are counted.
    const row rows[] = {
        {{"write", at("nosuch.exe"), out, "--launch-line", "A.nuv"}, "cannot open"},
        {{"write", bare, out, "--splash", "SMALL", at("missing.bmp")}, "missing.bmp"},
        {{"write", bare, out, "--config", "UseJavaVM=true||SplashScreenTitle=x"},
         "CONFIG entry 2 (\"\") has no key: write entries KEY=VALUE joined by |"},
        {{"write", bare, out, "--config", "=true"}, "CONFIG entry 1 (\"=true\") has no key"},
        {{"write", bare, out, "--config", "UseJavaVM=true|"}, "CONFIG entry 2 (\"\") has no key"},
        {{"write", bare, out, "--config", "UseJavaVM=true|JavaVMBits=86"},
         "CONFIG entry 2 (\"JavaVMBits=86\"): JavaVMBits must be 32 or 64: write JavaVMBits=64 (or 32), or leave "
         "it out"},
        {{"write", bare, out, "--config", "JavaVMBits=64 "}, "JavaVMBits must be 32 or 64"},
        {{"write", bare, out, "--config", "JavaVMBits="}, "CONFIG entry 1 (\"JavaVMBits\"): JavaVMBits must be 32 or 64"},
        {{"write", bare, out, "--config", "UseJavaVM=true|JavaRuntimeDir="},
         "CONFIG entry 2 (\"JavaRuntimeDir\"): JavaRuntimeDir needs a folder after ="},
        {{"write", bare, out, "--config", "JavaRuntimeDir"}, "JavaRuntimeDir needs a folder after ="},
        {{"write", bare, out, "--config", "UseJavaVM=true|JavaMinVersion=17+"},
         "CONFIG: JavaMinVersion \"17+\" is no version: give numbers joined by dots, such as 17, 17.0.2, 1.8 or "
         "1.8.0_292"},
        {{"write", bare, out, "--config", "JavaMaxVersion=latest"}, "JavaMaxVersion \"latest\" is no version"},
        {{"write", bare, out, "--config", "JavaMinVersion=21|JavaMaxVersion=17"},
         "CONFIG: JavaMinVersion 21 is above JavaMaxVersion 17: no version would qualify"},
        {{"write", bare, out, "--config", "JavaDownloadUrl=ftp://example.com/java"},
         "CONFIG: JavaDownloadUrl \"ftp://example.com/java\" is no web page"},
        {{"write", bare, out, "--config", "JavaDownloadUrl=C:\\setup.exe"}, "is no web page"},
        {{"write", bare, out, "--config", "SplashScreen=640x480;GHOST", "--splash", "SMALL", good},
         "names the bitmap GHOST, which is not given"},
        {{"write", bare, out, "--config", "SplashScreen=640x480"},
         "names no bitmap: the launcher reads WIDTHxHEIGHT;NAME, as in SplashScreen=640x480;NAME"},
        {{"write", bare, out, "--splash", "SMALL", refused_top_down}, bmp_fault_text(bmp_fault::top_down)},
        {{"write", bare, out, "--splash", "SMALL", refused_16}, bmp_fault_text(bmp_fault::bit_count)},
        {{"write", bare, out, "--splash", "SMALL", refused_rle}, bmp_fault_text(bmp_fault::compression)},
        {{"write", bare, out, "--splash", "SMALL", at("short.bmp")}, bmp_fault_text(bmp_fault::too_short)},
        {{"write", bare, out, "--splash", "SMALL", refused_v5},
         "would not be shown: the info header is not a 40-byte BITMAPINFOHEADER (image tools often write a V4 or "
         "V5 header)" + remedy},
        {{"write", bare, out, "--splash", "SMALL", refused_32}, "the bit count is not 1, 4, 8 or 24" },
        {{"write", bare, out, "--splash", "SMALL", refused_32}, remedy},
        {{"write", bare, out, "--splash", "SMALL", refused_rle}, remedy},
        {{"write", bare, out, "--splash", "SMALL", at("image.png")}, "the file is a PNG image, not a Windows BMP" + remedy},
        {{"write", bare, out, "--splash", "SMALL", at("photo.jpg")}, "the file is a JPEG image, not a Windows BMP" + remedy},
        // A bitmap the source copy already holds is held to the same rules.
        {{"write", built_file("tl_splash_refused.exe"), out, "--launch-line", "A.nuv"},
         "the bitmap REFUSED in " + built_file("tl_splash_refused.exe") + " would not be shown: " +
             bmp_fault_text(bmp_fault::top_down)},
        {{"write", bare, out, "--splash", "two words", good}, "is not a plain name"},
        {{"write", bare, out, "--splash", "#1", good}, "is not a plain name"},
        {{"write", bare, out, "--splash", "A", good, "--splash", "a", good}, "given twice"},
        {{"write", bare, out, "--launch-line", "A.nuv", "--command-line", "B.nuv"}, "not both"},
        {{"write", bare, out, "--launch-line", ""}, "not empty"},
        {{"write", bare, out, "--config"}, "--config needs a value: --config TEXT"},
        {{"write", bare, out, "--splash", "A"}, "--splash needs a name and a file: --splash NAME BITMAP.bmp"},
        {{"write", bare, out, "--colour", "red"},
         "unknown option --colour: the options of write are --launch-line, --command-line, --config, --splash, "
         "--icon, --version, --manifest and --strict"},
        {{"write", bare, out, "--config", "a=1", "--config", "b=2"}, "--config given twice: give it once"},
        {{"write", bare, out, "--icon", at("missing.ico")}, "missing.ico"},
        {{"write", bare, out, "--icon", icon_reserved},
         "it is no icon file (its header reads 1, 1, not 0, 1): save the icon as an .ico file, or as a PNG image of "
         "at most 256x256 pixels"},
        {{"write", bare, out, "--icon", icon_cursor}, "it is a cursor (.cur)"},
        {{"write", bare, out, "--icon", good}, "icon " + good + " refused: it is a BMP bitmap, not an icon: save the icon as"},
        {{"write", bare, out, "--icon", at("big.png")},
         "it is a PNG image of 300x48 pixels; an icon is at most 256x256: scale it down"},
        {{"write", bare, out, "--icon", at("photo.jpg")}, "it is no icon file"},
        {{"write", bare, out, "--icon", icon_empty}, "holds no images"},
        {{"write", bare, out, "--icon", icon_directory}, "directory of 5 images runs past the end"},
        {{"write", bare, out, "--icon", icon_size}, "image 2 (1048576 bytes at offset"},
        {{"write", bare, out, "--icon", icon_offset}, "image 1 (" },
        {{"write", bare, out, "--icon", icon_short}, "too short for an icon header"},
        {{"write", bare, out, "--version", "Colour=red"},
         "--version key \"Colour\" is not one of CompanyName, FileDescription, FileVersion, InternalName, "
         "LegalCopyright, LegalTrademarks, OriginalFilename, ProductName, ProductVersion, Comments"},
        {{"write", bare, out, "--version", "productname=x"}, "is not one of"},
        {{"write", bare, out, "--version", "ProductName"},
         "--version \"ProductName\" is not KEY=VALUE: write it as in --version ProductName=Acme"},
        {{"write", bare, out, "--version", "ProductName=a", "--version", "ProductName=b"}, "given twice"},
        {{"write", bare, out, "--version"}, "needs a value"},
        {{"write", bare, out, "--manifest", at("utf16.manifest")}, "is not UTF-8 text (byte 1)"},
        {{"write", bare, out, "--manifest", at("text.manifest")}, "it is not well-formed XML"},
        {{"write", bare, out, "--manifest", at("html.manifest")}, "root element is html, not assembly"},
        {{"write", bare, out, "--manifest", at("open.manifest")}, "it is not well-formed XML"},
        {{"write", bare, out, "--manifest", at("inner.manifest")}, "it is not well-formed XML"},
        {{"write", bare, out, "--manifest", at("after.manifest")}, "it is not well-formed XML"},
        {{"write", bare, out, "--manifest", at("overlong.manifest")}, "it is not UTF-8 text (byte 74)"},
        {{"write", bare, out, "--manifest", at("no_ns.manifest")},
         "its root element assembly is in the namespace \"\", not urn:schemas-microsoft-com:asm.v1, and Windows "
         "refuses to start the copy: start it with <assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" "
         "manifestVersion=\"1.0\">"},
        {{"write", bare, out, "--manifest", at("bare.manifest")}, "not urn:schemas-microsoft-com:asm.v1"},
        {{"write", bare, out, "--manifest", at("no_version.manifest")}, "has no manifestVersion, not manifestVersion=\"1.0\""},
        // Messages that say what to do.
        {{"write", bare, out, "--config", "SplashScreen=640x480,SMALL", "--splash", "SMALL", good},
         "SplashScreen entry \"640x480,SMALL\" is not of the form the launcher reads, WIDTHxHEIGHT;NAME (a screen size "
         "in pixels, then the bitmap's name): write it as in SplashScreen=640x480;SMALL"},
        {{"write", bare, out, "--config", "SplashScreen=SMALL", "--splash", "SMALL", good},
         "write it as in SplashScreen=640x480;SMALL"},
        {{"write", bare, out, "--config", "SplashScreen=0x0;SMALL", "--splash", "SMALL", good}, "is not of the form"},
        {{"write", bare, "--launch-line", "Acme.nuv"},
         "nuv-tailor: write needs OUTPUT (the copy to write) after SOURCE " + bare},
        {{"write", "--launch-line", "Acme.nuv"}, "write needs SOURCE (the launcher to copy) and OUTPUT"},
        // 8-bit texts: a character the ANSI code page lacks is refused, not stored as '?'.
        {{"write", bare, out, "--launch-line", "Zorbit\xe2\x98\x83.nuv"},
         "the launch line \"Zorbit\\u2603.nuv\" holds a character that the ANSI code page"},
        {{"write", bare, out, "--config", "SplashScreenTitle=\xc5\x81\xc3\xb3" "d\xc5\xba"}, "the CONFIG"},
        {{"list", good}, "cannot open"},
    };
    // Counted after all input files are written, so any change in the loop comes from the tool.
    size_t files_before = folder_names(dir.path()).size();
    // All rows run even when one fails, which is why the checks are EXPECTs that print the
    // arguments.
    for (const auto& r : rows) {
        run_result result = run(r.args);
        std::string args;
        for (const auto& a : r.args)
            args += " " + a;
        // Exit code 1 marks refused input; a call without any arguments gives 2 instead.
        EXPECT_EQ(1u, result.exit_code) << args << "\n" << result.output;
        EXPECT_NE(std::string::npos, result.output.find("nuv-tailor: ")) << args << "\n" << result.output;
        EXPECT_NE(std::string::npos, result.output.find(r.message)) << args << "\n" << result.output;
        // The output must not exist, and with the count below, neither may a temporary file under
        // another name.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(out.c_str())) << args;
        EXPECT_EQ(files_before, folder_names(dir.path()).size()) << args;
    }
}

TEST_F(NuvTailor, FailedWriteLeavesAnExistingOutputAsItWas)
{
    ASSERT_TRUE(write_file(at("out.exe"), "earlier contents"));
    // The CONFIG names a bitmap that is not given, so the write is refused while a file already
    // stands at the output path.
    run_result w = run({"write", built_file("tailored_bare.exe"), at("out.exe"), "--config", "SplashScreen=1x1;NONE"});
    EXPECT_EQ(1u, w.exit_code) << w.output;
    EXPECT_EQ("earlier contents", file_bytes(at("out.exe")));
}

TEST_F(NuvTailor, WithoutArgumentsShowsUsage)
{
    run_result r = run({});
    // Usage has its own exit code, 2, apart from the 1 of a refused call.
    EXPECT_EQ(2u, r.exit_code);
    EXPECT_NE(std::string::npos, r.output.find("usage: nuv-tailor write")) << r.output;
}

TEST_F(NuvTailor, ExplainsACopyAsTextAndAsJson)
{
    std::string small = bitmap("small.bmp", bmp_spec{30, 20, 8});
    // Neither route can start a VM here: UseNativeVM=false rules out the native one, and UseJavaVM
    // is left out, which means false. The line break in the launch line shows how control
    // characters are told and that the merged line takes the first line alone.
    run_result w = run({"write", built_file("tailored_bare.exe"), at("Zorbit.exe"), "--launch-line",
                        "Zorbit.nuv\r\nsecond", "--config", "UseNativeVM=false|SplashScreen=640x480;SMALL",
                        "--splash", "SMALL", small});
    ASSERT_EQ(0u, w.exit_code) << w.output;

    run_result text = run({"explain", at("Zorbit.exe"), "a", "x y"});
    // For explain, exit code 2 means that the copy would end in a message box; it is not a failure
    // of the tool.
    ASSERT_EQ(2u, text.exit_code) << text.output;  // a message box
    // Each fact is checked up to its line end, so the value is compared to its last character. The
    // user arguments appear quoted one by one, and once more escaped where the fact shows the
    // whole string in quotes.
    for (const char* line : {"launch line: LaunchLine \"Zorbit.nuv\\r\\nsecond\"\n", "config: UseNativeVM=false\n",
                             "config: SplashScreen=640x480;SMALL\n", "user arguments: \"\\\"a\\\" \\\"x y\\\"\"\n",
                             "merged line: \" Zorbit.nuv \\\"a\\\" \\\"x y\\\"\"\n",
                             "argument string: Zorbit.nuv \"a\" \"x y\"\n",
                             "splash: entry chosen: 640x480;SMALL\n",
                             "native route: not tried: UseNativeVM is \"false\"\n",
                             "message box title: Program Launcher Error\n",
                             "message box text: Cannot find installed Java runtime.\n", "exit code: -1\n"})
        EXPECT_NE(std::string::npos, text.output.find(line)) << line << "in\n" << text.output;

    // The same copy and arguments again, so that the JSON can be compared with the text above.
    run_result json = run({"explain", "--json", at("Zorbit.exe"), "a", "x y"});
    ASSERT_EQ(2u, json.exit_code) << json.output;
    // The pieces include line breaks and indentation, which fixes the order of the fields as well
    // as their values. The title is the default one, since this CONFIG sets none.
    for (const char* field : {"{\n  \"route\": \"message_box\",\n  \"program\": null,\n  \"command_line\": null,\n",
                              "\n  \"jar\": null,\n  \"native_vm\": null,\n",
                              "\n  \"splash\": {\"entry\": \"640x480;SMALL\", \"bitmap\": \"SMALL\", \"shown\": true, "
                              "\"title\": \"My Splash Screen\", \"reason\": null},\n",
                              "\n  \"config\": {\"entries\": [{\"key\": \"UseNativeVM\", \"value\": \"false\"}, "
                              "{\"key\": \"SplashScreen\", \"value\": \"640x480;SMALL\"}], \"unknown_keys\": []},\n"})
        EXPECT_NE(std::string::npos, json.output.find(field)) << field << "\nin\n" << json.output;
    // The fact is escaped twice: once when it is put into words, where a line break becomes \r\n
    // in letters, and again for JSON, which doubles those backslashes.
    EXPECT_NE(std::string::npos, json.output.find("{\"topic\": \"launch line\", \"fact\": "
                                                  "\"LaunchLine \\\"Zorbit.nuv\\\\r\\\\nsecond\\\"\"}"))
        << json.output;
    EXPECT_NE(std::string::npos, json.output.find("\"message_box\": {\"title\": \"Program Launcher Error\", "
                                                  "\"text\": \"Cannot find installed Java runtime.\"}"))
        << json.output;
    // The same facts, one a line in the text and one an object in JSON.
    auto count = [](const std::string& s, const std::string& what) {
        // Moves on by one character after each match, so overlapping matches would count as well;
        // the patterns used here cannot overlap.
        size_t n = 0;
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
            ++n;
        return n;
    };
    // Ties the two forms together: a fact added to one of them and not to the other breaks this
    // equality.
    EXPECT_EQ(count(text.output, "\n"), count(json.output, "{\"topic\": "));
    // A message box: the launcher's exit code -1, no start.
    EXPECT_NE(std::string::npos, json.output.find("\n  \"exit_code\": -1,\n")) << json.output;
    // With a message box there is no program to start, and the field is left out instead of being
    // null.
    EXPECT_EQ(std::string::npos, json.output.find("\"start\"")) << json.output;

    // An empty title shown is "", not null; bytes of 0x7f and above are \u
    // escapes, the JSON pure ASCII; an unknown key repeated is listed once.
    w = run({"write", built_file("tailored_bare.exe"), at("Zorbit.exe"), "--launch-line", "Zorbit.nuv", "--config",
             "UseNativeVM=false|SplashScreenTitle=|SplashScreen=640x480;SMALL|Colour=red|Colour=blue|"
             "JavaVMParameters=-Dcity=S\xc3\xa9te\x7f",
             "--splash", "SMALL", small});
    ASSERT_EQ(0u, w.exit_code) << w.output;
    json = run({"explain", "--json", at("Zorbit.exe")});
    ASSERT_EQ(2u, json.exit_code) << json.output;
    EXPECT_NE(std::string::npos, json.output.find("\"shown\": true, \"title\": \"\", \"reason\": null}")) << json.output;
    // Colour stands in the CONFIG twice, with two values, and is named here once.
    EXPECT_NE(std::string::npos, json.output.find("\"unknown_keys\": [\"Colour\"]}")) << json.output;
    EXPECT_NE(std::string::npos, json.output.find("{\"key\": \"JavaVMParameters\", \"value\": \"-Dcity=S\\u00e9te\\u007f\"}"))
        << json.output;
    // Where char is signed, bytes from 80 up are negative, so the test for c > 0 catches them
    // along with zero bytes.
    EXPECT_TRUE(std::all_of(json.output.begin(), json.output.end(), [](char c) { return c > 0 && c < 0x7f; }))
        << json.output;

    // explain's own errors: 1.
    run_result missing = run({"explain", at("missing.exe")});
    EXPECT_EQ(1u, missing.exit_code);
    EXPECT_NE(std::string::npos, missing.output.find("nuv-tailor: cannot read")) << missing.output;
    // The option alone is not taken for the name of a copy.
    run_result no_copy = run({"explain", "--json"});
    EXPECT_EQ(1u, no_copy.exit_code);
    EXPECT_NE(std::string::npos, no_copy.output.find("nuv-tailor: explain needs a launcher copy")) << no_copy.output;
}

TEST_F(NuvTailor, IconAndVersionReadBackThroughWindows)
{
    // Three images, the 48-pixel one stored as PNG, so both ways of storing an icon image are
    // covered.
    ASSERT_TRUE(write_file(at("app.ico"), make_icon({{16}, {32}, {48, true}})));
    run_result w = run(joined({"write", built_file("tailored_bare.exe"), at("App.exe"), "--launch-line", "Zorbit.nuv",
                               "--icon", at("app.ico")},
                              version_options(app_version)));
    ASSERT_EQ(0u, w.exit_code) << w.output;

    windows_version_info v = version_of(at("App.exe"));
    ASSERT_TRUE(v.found);
    std::map<std::wstring, std::wstring> expected;
    // The same pairs as given to the tool, converted to UTF-16, the form in which Windows returns
    // them.
    for (const auto& [key, value] : app_version)
        expected[utf16(key)] = utf16(value);
    EXPECT_EQ(expected, v.strings);  // exactly those given: the launcher's own are gone
    // A string's length counts its terminator, as Windows' own resources do.
    for (const auto& [key, value] : v.strings)
        EXPECT_EQ(UINT(wcslen(value.c_str()) + 1), v.lengths[key]) << std::string(key.begin(), key.end());
    // The fixed signature that marks a VS_FIXEDFILEINFO.
    EXPECT_EQ(0xFEEF04BDu, v.fixed.dwSignature);
    // Each half holds two numbers of 16 bits: 1.2.3 is 1 and 2 in the upper half, then 3 and a
    // filled-in 0 in the lower.
    EXPECT_EQ(0x00010002u, v.fixed.dwFileVersionMS);
    EXPECT_EQ(0x00030000u, v.fixed.dwFileVersionLS);
    EXPECT_EQ(0x00020000u, v.fixed.dwProductVersionMS);  // "2.0 beta": its leading numbers
    EXPECT_EQ(0u, v.fixed.dwProductVersionLS);
    EXPECT_EQ(DWORD(VOS_NT_WINDOWS32), v.fixed.dwFileOS);
    EXPECT_EQ(DWORD(VFT_APP), v.fixed.dwFileType);
    // Code page 1200 (UTF-16) in the high word and language 0x0409 (US English) in the low one.
    EXPECT_EQ(DWORD(1200) << 16 | 0x0409, v.translation);

    // Each size is drawn through Windows and compared pixel by pixel, which shows that the group
    // leads to the right image and not just that the bytes are there.
    for (int size : {16, 32, 48}) {
        std::string error;
        std::vector<uint32_t> drawn = windows_icon_pixels(utf16(at("App.exe")), size, error);
        EXPECT_EQ("", error);
        EXPECT_EQ("", pixel_mismatch(expected_icon_pixels(size), drawn, size)) << size << " pixels";
    }
    {
        // The block ends the module's life before the tool is run on the file again.
        module_resources copy(at("App.exe"));
        ASSERT_TRUE(copy.module);
        // Windows' resource types by number: 14 is an icon group, 3 a single icon image and 16 the
        // version information. One group with three images is expected, and one version resource,
        // so the launcher's own has been replaced and not joined by a second.
        EXPECT_EQ(1, resource_count(copy.module, MAKEINTRESOURCEW(14)));
        EXPECT_EQ(3, resource_count(copy.module, MAKEINTRESOURCEW(3)));
        EXPECT_EQ(1, resource_count(copy.module, MAKEINTRESOURCEW(16)));
    }
    // The other resources are kept.
    EXPECT_EQ("Zorbit.nuv", named_resources(at("App.exe"))["TEXT/LAUNCHLINE"]);

    run_result l = run({"list", at("App.exe")});
    ASSERT_EQ(0u, l.exit_code) << l.output;
    // The listing escapes quotes, backslashes and characters outside ASCII; the emoji appears as
    // its two UTF-16 halves. The manifest was not given and is still the launcher's.
    for (const char* line :
         {": icon group of 3 images: 16x16, 32 bits; 32x32, 32 bits; 48x48, 32 bits, PNG\n",
          ": version information, file version 1.2.3.0, product version 2.0.0.0\n",
          "  \"CompanyName\": \"Zorbit Works \\\"Ltd\\\" \\\\ \\u03a9\"\n",
          "  \"FileDescription\": \"Zorbit \\u2013 d\\u00e9mo \\u2603 \\ud83d\\ude00\"\n",
          "  \"ProductVersion\": \"2.0 beta\"\n", ": manifest, execution level asInvoker\n"})
        EXPECT_NE(std::string::npos, l.output.find(line)) << line << "in\n" << l.output;

    run_result e = run({"explain", at("App.exe")});
    ASSERT_EQ(2u, e.exit_code) << e.output;  // no VM here: a message box
    // The first line identifies the copy by the version strings just written, with the product
    // version as given and not as numbers.
    EXPECT_EQ("copy: " + at("App.exe") + ", product \"Zorbit\", version \"2.0 beta\"", e.output.substr(0, e.output.find('\n')));
}

TEST_F(NuvTailor, TailoringAgainKeepsOneIconGroupAndReplacesTheWholeVersion)
{
    const std::string bare = built_file("tailored_bare.exe");
    // The launcher's own version until one is given.
    EXPECT_EQ(L"nuv", version_of(bare).strings[L"ProductName"]);
    // The bare launcher carries a version resource of its own, so the later checks show a real
    // replacement.
    EXPECT_EQ(L"launcher.exe", version_of(bare).strings[L"OriginalFilename"]);

    ASSERT_TRUE(write_file(at("three.ico"), make_icon({{16}, {32}, {48, true}})));
    ASSERT_TRUE(write_file(at("one.ico"), make_icon({{24}})));
    // The first round leaves three images and six version strings for the next calls to replace or
    // keep.
    ASSERT_EQ(0u, run(joined({"write", bare, at("App.exe"), "--icon", at("three.ico")}, version_options(app_version)))
                      .exit_code);
    // Source and output are the same file, and just the icon is given: the version has to survive.
    run_result w = run({"write", at("App.exe"), at("App.exe"), "--icon", at("one.ico")});
    ASSERT_EQ(0u, w.exit_code) << w.output;
    {
        // Released at the end of the block, because the tool writes to this same file again
        // further down.
        module_resources copy(at("App.exe"));
        ASSERT_TRUE(copy.module);
        EXPECT_EQ(1, resource_count(copy.module, MAKEINTRESOURCEW(14)));
        EXPECT_EQ(1, resource_count(copy.module, MAKEINTRESOURCEW(3)));  // the earlier images went
    }
    std::string error;
    // A size that the first icon did not have, so a match can come from the new image alone.
    EXPECT_EQ("", pixel_mismatch(expected_icon_pixels(24), windows_icon_pixels(utf16(at("App.exe")), 24, error), 24))
        << error;
    EXPECT_EQ(L"Zorbit", version_of(at("App.exe")).strings[L"ProductName"]);  // kept without --version

    // A single string replaces the whole version resource, not just the key it names.
    w = run({"write", at("App.exe"), at("App.exe"), "--version", "ProductName=Other"});
    ASSERT_EQ(0u, w.exit_code) << w.output;
    windows_version_info v = version_of(at("App.exe"));
    // The other strings are gone, and with no FileVersion given the numeric file version falls
    // back to zero. The extra parentheses keep the macro from splitting the map at its commas.
    EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"ProductName", L"Other"}}), v.strings);
    EXPECT_EQ(0u, v.fixed.dwFileVersionMS);
    // Changing the version leaves the icon as it was.
    EXPECT_EQ("", pixel_mismatch(expected_icon_pixels(24), windows_icon_pixels(utf16(at("App.exe")), 24, error), 24))
        << error;
}

// An icon image no group names is another's (a cursor's, a tool's): a new
// icon leaves it, and takes ids around it.
TEST_F(NuvTailor, AnIconOutsideEveryGroupIsKeptByANewIcon)
{
    // Work on a copy, since the next step edits the file and the built launcher is shared with
    // other tests.
    ASSERT_TRUE(CopyFileA(built_file("tailored_bare.exe").c_str(), at("Source.exe").c_str(), FALSE));
    const std::string loose = "loose icon image bytes";
    // FALSE keeps the resources already in the file; TRUE would delete them all.
    HANDLE update = BeginUpdateResourceA(at("Source.exe").c_str(), FALSE);
    ASSERT_NE(nullptr, update);
    // Type 3 is an icon image. It gets id 7, and no icon group is written for it.
    ASSERT_TRUE(UpdateResourceA(update, MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(7), 0, const_cast<char*>(loose.data()),
                                DWORD(loose.size())));
    // FALSE writes the change to the file; TRUE would discard it.
    ASSERT_TRUE(EndUpdateResourceA(update, FALSE));
    ASSERT_TRUE(write_file(at("app.ico"), make_icon({{16}, {32}})));
    // The first round reads Source.exe and writes App.exe; the second reads and writes App.exe,
    // which by then has a group with two images.
    for (int round = 0; round < 2; ++round) {  // and again, over a group of its own
        run_result w = run({"write", at(round ? "App.exe" : "Source.exe"), at("App.exe"), "--icon", at("app.ico")});
        ASSERT_EQ(0u, w.exit_code) << w.output;
        module_resources copy(at("App.exe"));
        ASSERT_TRUE(copy.module);
        // The bytes under id 7 must be the same: the tool may neither delete the image nor use its
        // id for one of the new ones.
        EXPECT_EQ(loose, windows_resource(copy.module, MAKEINTRESOURCEW(7), MAKEINTRESOURCEW(3))) << round;
        // Two images of the new icon and the loose one. In the second round 5 would mean that the
        // earlier group's images had stayed behind.
        EXPECT_EQ(3, resource_count(copy.module, MAKEINTRESOURCEW(3))) << round;
        EXPECT_EQ(1, resource_count(copy.module, MAKEINTRESOURCEW(14))) << round;
    }
    std::string error;
    EXPECT_EQ("", pixel_mismatch(expected_icon_pixels(32), windows_icon_pixels(utf16(at("App.exe")), 32, error), 32))
        << error;
}

// Build tools give versions with qualifiers (Maven's 1.0.0-SNAPSHOT, Gradle's
// "unspecified"): the leading numbers set the fixed fields, the string stays
// as given; without them a warning, and --strict refuses.
TEST_F(NuvTailor, VersionNumbersSetTheFixedFieldsFromTheLeadingNumbers)
{
    struct row {
        const char* text;
        // The fixed version as its upper and lower 32 bits, with two numbers in each.
        DWORD ms, ls;  // 0, 0: none, with the warning
    };
    // Up to four numbers fill the fields from the left and missing ones are 0: 2.3.1.Final gives
    // 2, 3, 1, 0. A number above 65535, a fifth number or a character before the first digit makes
    // the whole text count as no version.
    const row rows[] = {
        {"7", 0x00070000, 0},
        {"1.2.3.4", 0x00010002, 0x00030004},
        {"65535.0.1", 0xffff0000, 0x00010000},
        {"65535.65535.65535.65535", 0xffffffff, 0xffffffff},
        {"1.0.0-SNAPSHOT", 0x00010000, 0},
        {"2.3.1.Final", 0x00020003, 0x00010000},
        {"17-beta", 0x00110000, 0},
        {"1.2b", 0x00010002, 0},
        {"1.2.", 0x00010002, 0},
        {"65536", 0, 0},
        {"1.65536", 0, 0},  // no part of a version: not cut to 1
        {"1.2.3.4.5", 0, 0},
        {" 1.2", 0, 0},
        {"unspecified", 0, 0},
        {"v1.2", 0, 0},
    };
    for (const auto& r : rows) {
        run_result w = run({"write", built_file("tailored_bare.exe"), at("App.exe"), "--version",
                            std::string("FileVersion=") + r.text, "--version", std::string("ProductVersion=") + r.text});
        // Without --strict even a text that has no version number is written, with a warning.
        ASSERT_EQ(0u, w.exit_code) << r.text << "\n" << w.output;
        windows_version_info v = version_of(at("App.exe"));
        EXPECT_EQ(r.ms, v.fixed.dwFileVersionMS) << r.text;
        EXPECT_EQ(r.ls, v.fixed.dwFileVersionLS) << r.text;
        EXPECT_EQ(r.ms, v.fixed.dwProductVersionMS) << r.text;
        EXPECT_EQ(r.ls, v.fixed.dwProductVersionLS) << r.text;
        // The string itself is stored unchanged, whatever became of the numbers.
        EXPECT_EQ(utf16(r.text), v.strings[L"FileVersion"]);
        bool none = r.ms == 0 && r.ls == 0;
        std::string warning = "nuv-tailor: warning: --version FileVersion=\"" + std::string(r.text) + "\""
                              " does not start with a version number (one to four numbers of 0-65535, such as "
                              "1.2.3), so the fixed file version Windows shows is 0.0.0.0: give a value that starts "
                              "with one, as in FileVersion=1.0.0\n";
        // Checks both directions: the warning must appear for such a text and must be missing for
        // the others.
        EXPECT_EQ(none, w.output.find(warning) != std::string::npos) << r.text << "\n" << w.output;
        EXPECT_EQ(none, w.output.find("warning: --version ProductVersion=") != std::string::npos) << r.text;

        // Remove the file of the previous row, or the check for its existence below would see that
        // one.
        DeleteFileA(at("Strict.exe").c_str());
        // ProductVersion alone this time, so the refusal is shown to follow from that key too.
        run_result strict = run({"write", built_file("tailored_bare.exe"), at("Strict.exe"), "--strict", "--version",
                                 std::string("ProductVersion=") + r.text});
        EXPECT_EQ(none ? 1u : 0u, strict.exit_code) << r.text << "\n" << strict.output;
        // The file must exist exactly when the text starts with a version number.
        EXPECT_EQ(!none, GetFileAttributesA(at("Strict.exe").c_str()) != INVALID_FILE_ATTRIBUTES) << r.text;
    }
}

// Near the 16-bit limit of a version resource (a command line of Windows
// holds at most 32767 characters, too few to pass it: the Linux tool's test
// tailor.VersionStringsTooLongAreRefused shows the refusal).
TEST_F(NuvTailor, LongVersionStringsReadBackWhole)
{
    // 32400 characters leave about 360 for the program, the paths and the other options within the
    // line's limit.
    run_result w = run({"write", built_file("tailored_bare.exe"), at("App.exe"), "--version",
                        "Comments=" + std::string(32400, 'c'), "--version", "ProductName=Zorbit"});
    ASSERT_EQ(0u, w.exit_code) << w.output;
    windows_version_info v = version_of(at("App.exe"));
    // Stored along with the very long string, so it would be lost if a length in the resource were
    // wrong.
    EXPECT_EQ(L"Zorbit", v.strings[L"ProductName"]);
    EXPECT_EQ(32400u, v.strings[L"Comments"].size());
}

TEST_F(NuvTailor, CopiesCarryTheLaunchersManifestUntilGivenTheirOwn)
{
    const std::string bare = built_file("tailored_bare.exe");
    std::string launcher_manifest = file_bytes(std::string("Z:") + LAUNCHER_MANIFEST);
    // First make sure that the manifest in the source tree has the expected contents; the
    // comparison with the copy would pass just as well if both lacked them.
    ASSERT_NE(std::string::npos, launcher_manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"));
    ASSERT_NE(std::string::npos, launcher_manifest.find("<dpiAware"));
    {
        module_resources copy(bare);
        // Type 24 is a manifest, and id 1 is the one Windows uses for a program.
        EXPECT_EQ(launcher_manifest, windows_resource(copy.module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)));
    }
    // Starts with a UTF-8 byte order mark and has attributes in single quotes, both of which are
    // allowed and have to be accepted.
    std::string own = "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
                      "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges>"
                      "<requestedExecutionLevel level='highestAvailable' uiAccess='false'/>"
                      "</requestedPrivileges></security></trustInfo>\n</assembly>\n";
    ASSERT_TRUE(write_file(at("own.manifest"), own));
    run_result w = run({"write", bare, at("App.exe"), "--manifest", at("own.manifest"), "--launch-line", "A.nuv"});
    ASSERT_EQ(0u, w.exit_code) << w.output;
    {
        module_resources copy(at("App.exe"));
        // Stored byte for byte, byte order mark included; the tool does not rewrite the XML.
        EXPECT_EQ(own, windows_resource(copy.module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)));
        // The given manifest takes the place of the launcher's.
        EXPECT_EQ(1, resource_count(copy.module, MAKEINTRESOURCEW(24)));
    }
    run_result l = run({"list", at("App.exe")});
    // Resources without a name are listed by number, type first and then id. The execution level
    // is read from the single-quoted attribute.
    EXPECT_NE(std::string::npos, l.output.find("#24/#1 (" + std::to_string(own.size()) +
                                               " bytes): manifest, execution level highestAvailable\n"))
        << l.output;
    l = run({"list", bare});
    EXPECT_NE(std::string::npos, l.output.find(": manifest, execution level asInvoker\n")) << l.output;
}

TEST_F(NuvTailor, BuildCopyReadsBackAsTheToolCopy)
{
    const std::string icon = built_file("app_test.ico");
    // The options match what the build gave its own copy, so the two files should differ in
    // nothing that is compared below.
    run_result w = run(joined({"write", built_file("tailored_bare.exe"), at("App.exe"), "--launch-line", "Zorbit.nuv",
                               "--icon", icon},
                              version_options(app_version)));
    ASSERT_EQ(0u, w.exit_code) << w.output;
    const std::string built = built_file("tailored_icon_version.exe");

    windows_version_info tool = version_of(at("App.exe")), build = version_of(built);
    ASSERT_TRUE(tool.found);
    ASSERT_TRUE(build.found);
    EXPECT_EQ(tool.strings, build.strings);
    // Guards the comparison above: two sets that were both empty or both cut short would also be
    // equal.
    EXPECT_EQ(6u, build.strings.size());
    // The structure is made of 32-bit fields without gaps, so comparing its bytes compares each
    // field.
    EXPECT_EQ(0, memcmp(&tool.fixed, &build.fixed, sizeof tool.fixed));
    EXPECT_EQ(tool.translation, build.translation);

    module_resources a(at("App.exe")), b(built);
    ASSERT_TRUE(a.module && b.module);
    std::string group = windows_resource(a.module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));
    // An icon group stores the ids of its images, so equal bytes mean that both ways of building
    // number the images alike.
    EXPECT_EQ(group, windows_resource(b.module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)));
    EXPECT_EQ(resource_count(a.module, MAKEINTRESOURCEW(3)), resource_count(b.module, MAKEINTRESOURCEW(3)));
    for (int size : {16, 32, 48}) {
        std::string error_a, error_b;
        std::vector<uint32_t> from_tool = windows_icon_pixels(utf16(at("App.exe")), size, error_a);
        // Compare the tool's copy with the reference first; the line after it can then use that
        // copy as the measure for the built one.
        EXPECT_EQ("", pixel_mismatch(expected_icon_pixels(size), from_tool, size)) << size << " " << error_a;
        EXPECT_EQ(from_tool, windows_icon_pixels(utf16(built), size, error_b)) << size << " " << error_b;
    }
}

TEST_F(NuvTailor, ExplainNamesTheRuntimeAndWarnsOfA32BitOne)
{
    // A bundled runtime whose javaw.exe is a 32-bit program, beside the copy.
    ASSERT_TRUE(install("vm_standin.exe", at("runtime\\bin\\javaw.exe")));
    // The contents do not matter here: explain works out what would start and does not run it.
    ASSERT_TRUE(write_file(at("nuv.jar"), "jar"));
    const std::string javaw = at("runtime\\bin\\javaw.exe");
    for (const char* bits : {"", "|JavaVMBits=32", "|JavaVMBits=64"}) {
        std::string copy = at("Zorbit.exe");
        // JavaRuntimeDir is relative and is found beside the copy, in the same temporary folder.
        run_result w = run({"write", built_file("tailored_bare.exe"), copy, "--launch-line", "Zorbit.nuv", "--config",
                            std::string("UseJavaVM=true|JavaRuntimeDir=runtime") + bits});
        ASSERT_EQ(0u, w.exit_code) << bits << "\n" << w.output;
        run_result text = run({"explain", copy});
        run_result json = run({"explain", "--json", copy});
        // Passed over, the runtime leaves only the native VM, which is not there: a message box.
        // A 32-bit runtime would start, warned of: 3.
        DWORD expected_code = std::string(bits) == "|JavaVMBits=64" ? 2u : 3u;
        // Both forms are held to the same exit code, as it depends on the outcome and not on the
        // output format.
        ASSERT_EQ(expected_code, text.exit_code) << text.output;
        ASSERT_EQ(expected_code, json.exit_code) << json.output;
        const std::string warning = "warning: the Java runtime " + javaw +
                                    " is a 32-bit program: java_nuv64.dll loads only in a 64-bit Java runtime; "
                                    "JavaVMBits=64 passes such runtimes over\n";
        if (std::string(bits) == "|JavaVMBits=64") {
            // Passed over, and nothing else to find: the native VM's message.
            EXPECT_NE(std::string::npos,
                      text.output.find("java search: JavaRuntimeDir: passed over " + javaw +
                                       ": a 32-bit program, JavaVMBits is 64\n"))
                << text.output;
            // A runtime that is passed over gets a line in the search and no warning, as it would
            // not be started.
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
        // JSON doubles each backslash, so the path has to be doubled before it is searched for in
        // that output.
        std::string escaped;
        for (char c : javaw)
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        EXPECT_NE(std::string::npos, json.output.find("\"java_runtime\": {\"program\": \"" + escaped +
                                                      "\", \"source\": \"JavaRuntimeDir\", \"bits\": 32, \"version\": null},"))
            << json.output;
        // The JSON list has the warning's text without the leading word that marks it in the text
        // output.
        EXPECT_NE(std::string::npos, json.output.find("\"warnings\": [\"the Java runtime " + escaped + " is a 32-bit"))
            << json.output;
        EXPECT_NE(std::string::npos, text.output.find("start program: " + javaw + "\n")) << text.output;
    }
}

// The options file as explain tells it: the file, each option as given and
// as expanded, the warnings, and the JSON's vm_options.
TEST_F(NuvTailor, ExplainTellsTheOptionsFile)
{
    ASSERT_TRUE(install("vm_standin.exe", at("runtime\\bin\\javaw.exe")));
    ASSERT_TRUE(write_file(at("nuv.jar"), "jar"));
    ASSERT_TRUE(write_file(at("Zorbit.nuv"), "Zorbit"));
    // Everything before the last backslash, which is what %EXEDIR% should expand to; %EXEFILE%
    // should give the whole path.
    const std::string copy = at("Zorbit.exe"), folder = copy.substr(0, copy.rfind('\\'));
    run_result w = run({"write", built_file("tailored_bare.exe"), copy, "--launch-line", "Zorbit.nuv", "--config",
                        "UseJavaVM=true|JavaRuntimeDir=runtime|JavaVMParameters=-Dself=%EXEFILE%"});
    ASSERT_EQ(0u, w.exit_code) << w.output;
    // The options file lies beside the copy and has its name, with .vmoptions in place of .exe.
    const std::string file = at("Zorbit.vmoptions");
    // One comment, one option with a variable the launcher knows and one with a variable that is
    // not set. The comment counts towards the size reported but does not appear as an option.
    const std::string lines = "# for explain\r\n-Dapp.home=%EXEDIR%\r\n-Dx=%NUV_EXPLAIN_UNSET%\r\n";
    ASSERT_TRUE(write_file(file, lines));
    // Escapes backslashes and quotes as JSON does, so an expected text can be written once and
    // used for both outputs.
    auto escaped = [](const std::string& text) {
        std::string out;
        for (char c : text)
            out += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
        return out;
    };
    const std::string unset = "%NUV_EXPLAIN_UNSET% in the option \"-Dx=%NUV_EXPLAIN_UNSET%\" is not set: left as written";
    run_result text = run({"explain", copy});
    // A VM would start, with warnings (the unset variable, the 32-bit stand-in): 3.
    ASSERT_EQ(3u, text.exit_code) << text.output;
    // The last entry checks the order on the command line: the options from JavaVMParameters, then
    // those of the file in their order, then the main class. The unset variable stays there as
    // written.
    for (const std::string& line : std::vector<std::string>{
             "vm options: JavaVMParameters \"-Dself=%EXEFILE%\" expanded: \"-Dself=" + copy + "\"\n",
          "vm options: " + file + ": read, " + std::to_string(lines.size()) + " bytes\n",
          "vm options: option \"-Dapp.home=%EXEDIR%\" expanded: \"-Dapp.home=" + folder + "\"\n",
          "vm options: option \"-Dx=%NUV_EXPLAIN_UNSET%\" expanded: \"-Dx=%NUV_EXPLAIN_UNSET%\"\n",
          "warning: " + unset + "\n",
          "\\Zorbit-lib\\*\" -Dself=" + copy + " -Dapp.home=" + folder + " -Dx=%NUV_EXPLAIN_UNSET% Nuv "})
        EXPECT_NE(std::string::npos, text.output.find(line)) << line << "\nin\n" << text.output;
    run_result json = run({"explain", "--json", copy});
    ASSERT_EQ(3u, json.exit_code) << json.output;
    // The list holds the file's options alone; the one from JavaVMParameters is told in the text
    // but is not part of it.
    const std::string field = "\n  \"vm_options\": {\"file\": \"" + escaped(file) +
                              "\", \"read\": true, \"options\": [{\"given\": \"-Dapp.home=%EXEDIR%\", \"expanded\": \"" +
                              escaped("-Dapp.home=" + folder) +
                              "\"}, {\"given\": \"-Dx=%NUV_EXPLAIN_UNSET%\", \"expanded\": \"-Dx=%NUV_EXPLAIN_UNSET%\"}], "
                              "\"warnings\": [\"" + escaped(unset) + "\"]},\n";
    EXPECT_NE(std::string::npos, json.output.find(field)) << field << "\nin\n" << json.output;

    // Too large: ignored, with a warning; the line holds JavaVMParameters alone.
    ASSERT_TRUE(write_file(file, std::string(65537, '#')));
    text = run({"explain", copy});
    // The file written is one byte over the limit of 65536, the smallest size that is refused.
    const std::string ignored = file + ": not read: it is larger than 65536 bytes";
    EXPECT_NE(std::string::npos, text.output.find("warning: " + ignored + "\n")) << text.output;
    // The class name follows directly after the one option from the CONFIG, so nothing from the
    // file was used.
    EXPECT_NE(std::string::npos, text.output.find("\\Zorbit-lib\\*\" -Dself=" + copy + " Nuv ")) << text.output;
    json = run({"explain", "--json", copy});
    EXPECT_NE(std::string::npos, json.output.find("\n  \"vm_options\": {\"file\": \"" + escaped(file) +
                                                  "\", \"read\": false, \"options\": [], \"warnings\": [\"" +
                                                  escaped(ignored) + "\"]},\n"))
        << json.output;
}

TEST_F(NuvTailor, WarnsOfNearMissKeysAndValuesAndStrictRefusesThem)
{
    const std::string bare = built_file("tailored_bare.exe");
    // A CONFIG and a part of the warning it should cause. An empty warning means that the tool has
    // to stay silent.
    struct row {
        std::string config;
        std::string warning;  // empty: none
    };
    // A guess is made for a key that differs in case or by up to two edits: UseJaVM lacks two
    // letters of UseJavaVM and gets one, UseJVM lacks three and gets none. JavaRuntimeDirectory is
    // recognised too, though it is six letters too long. For the two switches any value but
    // exactly true or false means the default, which is false for UseJavaVM and true for
    // UseNativeVM.
    const row rows[] = {
        {"UseJavaVm=true", "CONFIG entry 1 (\"UseJavaVm=true\"): the launcher reads no key \"UseJavaVm\"; did you mean "
                           "UseJavaVM? (keys are case-sensitive and exact)"},
        {"usejavavm=true", "did you mean UseJavaVM?"},
        {"UseJavaVM=true|SplashScren=640x480;S", "CONFIG entry 2 (\"SplashScren=640x480;S\"): the launcher reads no "
                                                 "key \"SplashScren\"; did you mean SplashScreen?"},
        {"SplashScreenTitel=Acme", "did you mean SplashScreenTitle?"},
        {"JavaVMParameter=-Xmx1g", "did you mean JavaVMParameters?"},
        {"UseNativeVm=false", "did you mean UseNativeVM?"},
        {"JavaVMBit=64", "did you mean JavaVMBits?"},
        {" UseJavaVM=true", "no key \" UseJavaVM\"; did you mean UseJavaVM?"},
        {"JavaRuntimeDirectory=runtime", "no key \"JavaRuntimeDirectory\"; did you mean JavaRuntimeDir? (keys"},
        {"SplashScreens=640x480;S", "did you mean SplashScreen?"},
        {"UseJaVM=true", "no key \"UseJaVM\"; did you mean UseJavaVM? (keys"},  // two edits
        {"UseJVM=true", "no key \"UseJVM\" (keys are case-sensitive and exact)"},  // three: no guess
        {"UseJavaVM=true;JavaVMBits=64",
         "CONFIG entry 1 (\"UseJavaVM=true;JavaVMBits=64\"): its value holds the entry \"JavaVMBits=64\" after a \";\": "
         "entries are separated by |, as in UseJavaVM=true|JavaVMBits=64"},
        {"JavaRuntimeDir=runtime\\bin\\javaw.exe",
         "CONFIG entry 1 (\"JavaRuntimeDir=runtime\\\\bin\\\\javaw.exe\"): JavaRuntimeDir names a program, but the "
         "launcher looks for bin\\javaw.exe below it: name the runtime's folder (the one holding bin\\javaw.exe), as "
         "in JavaRuntimeDir=runtime"},
        {"Colour=red", "no key \"Colour\" (keys are case-sensitive and exact); the keys it reads: UseJavaVM, "
                       "JavaVMParameters, UseNativeVM, SplashScreenTitle, SplashScreen, JavaRuntimeDir, JavaVMBits"},
        {"UseJavaVM=ture", "CONFIG entry 1 (\"UseJavaVM=ture\"): the launcher reads UseJavaVM as false (its default): "
                           "only exactly \"true\" or \"false\" count"},
        {"UseJavaVM=True", "reads UseJavaVM as false (its default)"},
        {"UseJavaVM=yes", "reads UseJavaVM as false (its default)"},
        {"UseJavaVM=true ", "reads UseJavaVM as false (its default)"},
        {"UseJavaVM", "reads UseJavaVM as false (its default)"},
        {"UseNativeVM=False", "reads UseNativeVM as true (its default)"},
        {"UseNativeVM=no", "reads UseNativeVM as true (its default)"},
        {"UseJavaVM=true|UseJavaVM=false",
         "CONFIG entry 2 (\"UseJavaVM=false\"): an earlier UseJavaVM entry counts, this one is never read: remove one "
         "of them"},
        // Every key as the launcher reads it, and values it reads as meant.
        {"UseJavaVM=true|UseNativeVM=false|JavaVMParameters=-Xmx1g|SplashScreenTitle=Acme|JavaVMBits=64|"
         "JavaRuntimeDir=runtime",
         ""},
        {"UseJavaVM=false|UseNativeVM=true|JavaVMParameters=", ""},
    };
    const std::string out = at("out.exe");
    for (const auto& r : rows) {
        // Start without an output, so that the file found after the run is this row's.
        DeleteFileA(out.c_str());
        run_result w = run({"write", bare, out, "--config", r.config});
        // A warning does not stop the write: the exit code is 0 and the copy exists.
        EXPECT_EQ(0u, w.exit_code) << r.config << "\n" << w.output;
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(out.c_str())) << r.config;
        if (r.warning.empty()) {
            // The whole output is compared, so any extra line fails a row that expects no warning.
            EXPECT_EQ("wrote " + out + "\n", w.output) << r.config;
        } else {
            EXPECT_NE(std::string::npos, w.output.find("nuv-tailor: warning: ")) << r.config << "\n" << w.output;
            EXPECT_NE(std::string::npos, w.output.find(r.warning)) << r.config << "\n" << w.output;
        }
        // The first run has just written this file; it has to go before the strict run can show
        // that it writes nothing.
        DeleteFileA(out.c_str());
        run_result strict = run({"write", bare, out, "--config", r.config, "--strict"});
        // With --strict a warning becomes a refusal, while a CONFIG without one is still written.
        EXPECT_EQ(r.warning.empty() ? 0u : 1u, strict.exit_code) << r.config << "\n" << strict.output;
        if (!r.warning.empty()) {
            EXPECT_NE(std::string::npos, strict.output.find("nuv-tailor: refused (--strict), nothing written:\n  "))
                << r.config << "\n" << strict.output;
            EXPECT_NE(std::string::npos, strict.output.find(r.warning)) << r.config << "\n" << strict.output;
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(out.c_str())) << r.config;
        }
    }

    // explain names the same entries, and a key left out as not set.
    ASSERT_EQ(0u, run({"write", bare, out, "--launch-line", "Acme.nuv", "--config", "UseJavaVm=ture|SplashScren=640x480;S"})
                      .exit_code);
    // Both keys are misspelt, so none of the CONFIG takes effect: there is no Java route and no
    // splash, and the result is a message box.
    run_result text = run({"explain", out});
    EXPECT_EQ(2u, text.exit_code) << text.output;
    for (const char* line :
         {"config warning: CONFIG entry 1 (\"UseJavaVm=ture\"): the launcher reads no key \"UseJavaVm\"; did you mean "
          "UseJavaVM? (keys are case-sensitive and exact)\n",
          "config warning: CONFIG entry 2 (\"SplashScren=640x480;S\"): the launcher reads no key \"SplashScren\"; did "
          "you mean SplashScreen?",
          "java route: not tried: UseJavaVM is not set (the default is false)\n", "splash: none: no SplashScreen entry\n"})
        EXPECT_NE(std::string::npos, text.output.find(line)) << line << "in\n" << text.output;
    // A misspelt key must be told as not set. Quoting a value for it would suggest that the
    // launcher had read one.
    EXPECT_EQ(std::string::npos, text.output.find("UseJavaVM is \"")) << text.output;
    run_result json = run({"explain", "--json", out});
    EXPECT_NE(std::string::npos, json.output.find("\"unknown_keys\": [\"UseJavaVm\", \"SplashScren\"]}")) << json.output;
}

TEST_F(NuvTailor, WarnsOfCutAndOversizedBitmapsThatItStillAccepts)
{
    const std::string bare = built_file("tailored_bare.exe");
    // Complete, this bitmap would have 54 + 300 * 1200 = 360054 bytes, the size the warning names.
    bmp_spec cut_spec{400, 300, 24};
    cut_spec.keep_bytes = 5000;  // rows of 1200 bytes from offset 54: 4 whole rows
    std::string cut = bitmap("cut.bmp", cut_spec);
    std::string big = bitmap("big.bmp", bmp_spec{80, 60, 24});
    // Exactly as large as its entry's screen size, the largest that passes without a warning.
    std::string fits = bitmap("fits.bmp", bmp_spec{64, 48, 24});
    const std::string cut_text = "the file is 5000 bytes, its header asks for 360054: it holds 4 of its 300 rows "
                                 "and the splash shows only those";
    // The entry for CUT has the bitmap's full size, so the missing rows are the one thing to warn
    // of.
    const std::string config = "SplashScreen=64x48;FITS|SplashScreen=64x48;BIG|SplashScreen=400x300;CUT";
    const std::string out = at("out.exe");
    run_result w = run({"write", bare, out, "--config", config, "--splash", "FITS", fits, "--splash", "BIG", big,
                        "--splash", "CUT", cut});
    ASSERT_EQ(0u, w.exit_code) << w.output;
    EXPECT_NE(std::string::npos, w.output.find("nuv-tailor: warning: bitmap " + cut + " for CUT: " + cut_text))
        << w.output;
    EXPECT_NE(std::string::npos, w.output.find("nuv-tailor: warning: SplashScreen entry \"64x48;BIG\": the bitmap BIG "
                                               "is 80x60, larger than the entry's screen size 64x48"))
        << w.output;
    // The bitmap that fits is not mentioned at all.
    EXPECT_EQ(std::string::npos, w.output.find("FITS")) << w.output;
    EXPECT_EQ(3, std::count(w.output.begin(), w.output.end(), '\n')) << w.output;  // two warnings, "wrote"

    // The warning about the missing rows is worked out again from the stored resource. The one
    // about the screen size needs the CONFIG as well and is not expected here.
    run_result l = run({"list", out});
    EXPECT_NE(std::string::npos, l.output.find(": BMP 400x300, 24 bits; warning: " + cut_text)) << l.output;
    EXPECT_NE(std::string::npos, l.output.find(": BMP 64x48, 24 bits\n")) << l.output;

    // Remove the copy written above, so that the last check shows what the strict run did.
    DeleteFileA(out.c_str());
    run_result strict = run({"write", bare, out, "--config", config, "--splash", "FITS", fits, "--splash", "BIG", big,
                             "--splash", "CUT", cut, "--strict"});
    EXPECT_EQ(1u, strict.exit_code) << strict.output;
    // Both warnings have to be in the refusal, so a user can mend everything in one go.
    EXPECT_NE(std::string::npos, strict.output.find(cut_text)) << strict.output;
    EXPECT_NE(std::string::npos, strict.output.find("larger than the entry's screen size")) << strict.output;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(out.c_str()));
}
