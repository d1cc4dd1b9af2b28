// The tailoring tools' pure parts on the build machine: CONFIG checks,
// version resources, icon groups and the manifest check with expat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "config.h"
#include "config_check.h"
#include "icon_file.h"
#include "manifest_text.h"
#include "version_info.h"

namespace {

// Passes the length along with the text, so parsing does not depend on a terminating zero.
config_table config(const std::string& text) { return parse_config(text.data(), text.size()); }

// Low byte first. The uint8_t casts keep a byte of 0x80 or more from being sign-extended into the
// high half. Nothing checks the range: at + 1 must lie inside s, so callers assert the size or a
// non-empty string first.
uint16_t get16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

}  // namespace

TEST(ConfigCheck, SuggestsKeysAtMostTwoEditsAwayOrCutShortOrRunOn)
{
    // An empty second column means that no suggestion may come. "usejavavm" differs from the known
    // key in four letters, yet only in case, so case must not count as an edit.
    // "JavaRuntimeDirectory" is six letters too long, far beyond two edits, and is found only
    // because it begins with a known key.
    const std::pair<const char*, const char*> rows[] = {
        {"usejavavm", "UseJavaVM"},          // case only
        {"UseJavaVm", "UseJavaVM"},
        {"UseJaVM", "UseJavaVM"},            // two letters dropped
        {"UsJavaV", "UseJavaVM"},            // two dropped, apart
        {"UseJVM", ""},                      // three: no suggestion
        {"JavaBits", "JavaVMBits"},          // two added
        {"JavaRuntimeDirectory", "JavaRuntimeDir"},  // a known key run on
        {"SplashScreens", "SplashScreen"},
        {"Splash", "SplashScreen"},          // cut short: the shortest that fits
        {"JavaVMParam", "JavaVMParameters"},
        {"Spl", ""},                          // too short to say
        {"Colour", ""},
        {"UseJavaVM", ""},                   // known
    };
    for (const auto& [key, near] : rows)
        EXPECT_EQ(near, nearest_config_key(key)) << key;
}

TEST(ConfigCheck, ListsEachUnknownKeyOnce)
{
    EXPECT_EQ((std::vector<std::string>{"Colour"}), unknown_config_keys(config("Colour=red|Colour=blue")));
    // A repeated key is listed once even when its values differ. The expected order is both that
    // of first appearance and the alphabetical one, so this row cannot tell the two apart.
    EXPECT_EQ((std::vector<std::string>{"Colour", "Size"}),
              unknown_config_keys(config("Colour=red|UseJavaVM=true|Size=2|Colour=blue|Size=3")));
    EXPECT_TRUE(unknown_config_keys(config("UseJavaVM=true|UseJavaVM=false")).empty());
}

TEST(ConfigCheck, WarningsNameTheRemedy)
{
    // The second column need only occur somewhere in the warning; the first row spells out the
    // number and text of the entry as well.
    const std::pair<const char*, const char*> rows[] = {
        {"UseJavaVM=true;JavaVMBits=64",
         "CONFIG entry 1 (\"UseJavaVM=true;JavaVMBits=64\"): its value holds the entry \"JavaVMBits=64\" after a \";\": "
         "entries are separated by |, as in UseJavaVM=true|JavaVMBits=64"},
        {"SplashScreenTitle=Acme,UseJavaVM=true",
         "entries are separated by |, as in SplashScreenTitle=Acme|UseJavaVM=true"},
        {"JavaRuntimeDir=runtime\\bin\\javaw.exe",
         "JavaRuntimeDir names a program, but the launcher looks for bin\\javaw.exe below it: name the runtime's folder"},
        {"JavaRuntimeDir=C:\\jre\\bin\\JAVAW.EXE", "name the runtime's folder"},
        {"JavaRuntimeDirectory=runtime", "did you mean JavaRuntimeDir?"},
        {"UseJavaVM=yes", "only exactly \"true\" or \"false\" count"},
    };
    for (const auto& [text, warning] : rows) {
        // Exactly one warning is required, so a second one about the same mistake fails too. The
        // assertion also guards w[0], which must not be read from an empty vector; it ends the
        // whole test at the first bad row.
        std::vector<std::string> w = config_warnings(config(text));
        ASSERT_EQ(1u, w.size()) << text;
        EXPECT_NE(std::string::npos, w[0].find(warning)) << text << "\n" << w[0];
    }
    // Plain values holding ; or , are no run-on entries.
    for (const char* text : {"JavaVMParameters=-Dx=a;b", "SplashScreenTitle=Hello, world", "JavaRuntimeDir=runtime",
                             "SplashScreen=640x480;SMALL", "JavaVMParameters=-Dlist=a,Colour=b"})
        EXPECT_TRUE(config_warnings(config(text)).empty()) << text;
}

TEST(VersionInfo, FixedVersionFromTheLeadingNumbers)
{
    struct row {
        const wchar_t* text;
        bool set;
        uint32_t ms, ls;
    };
    // Each number fills 16 bits, the first in the high half of ms: "2.3.1.Final" gives 2 and 3 as
    // 0x00020003, then 1 and a missing fourth as 0x00010000. Text after the leading numbers is
    // ignored, but 65536 does not fit in 16 bits, and a fifth number refuses the whole text.
    const row rows[] = {
        {L"1", true, 0x00010000, 0},
        {L"65535.65535.65535.65535", true, 0xffffffff, 0xffffffff},
        {L"1.0.0-SNAPSHOT", true, 0x00010000, 0},
        {L"2.3.1.Final", true, 0x00020003, 0x00010000},
        {L"17-beta", true, 0x00110000, 0},
        {L"1.65536", false, 0, 0},
        {L"65536", false, 0, 0},
        {L"1.2.3.4.5", false, 0, 0},
        {L"unspecified", false, 0, 0},
        {L"", false, 0, 0},
    };
    for (const auto& r : rows) {
        // No row expects 7, so a success that leaves either output unwritten shows up.
        uint32_t ms = 7, ls = 7;
        EXPECT_EQ(r.set, fixed_version(r.text, ms, ls)) << r.text;
        if (r.set) {
            EXPECT_EQ(r.ms, ms) << r.text;
            EXPECT_EQ(r.ls, ls) << r.text;
        }
        version_contents read;
        ASSERT_TRUE(read_version_resource(version_resource({{L"FileVersion", r.text}}), read));
        // Checked for refused texts too: the resource is still built and readable, with a fixed
        // version of 0.0.0.0.
        EXPECT_EQ(r.ms, read.file_ms) << r.text;
        EXPECT_EQ(r.ls, read.file_ls) << r.text;
    }
}

// A string's value length counts its characters and the terminator.
TEST(VersionInfo, StringValueLengthCountsTheTerminator)
{
    std::string resource = version_resource({{L"ProductName", L"Zorbit"}});
    // char16_t gives the two-byte characters of the resource wherever the test is built, while
    // wchar_t may be four bytes wide. sizeof takes in the terminator, so the needle is 12
    // characters, 24 bytes.
    const char16_t key[] = u"ProductName";
    std::string needle(reinterpret_cast<const char*>(key), sizeof key);
    size_t at = resource.find(needle);
    ASSERT_NE(std::string::npos, at);
    // Three 16-bit words stand before the key: node length, value length and type. Counted in
    // bytes, the value length would be 14 instead of 7.
    size_t node = at - 6;
    EXPECT_EQ(7u, get16(resource, node + 2));  // "Zorbit" and its 0
    EXPECT_EQ(1u, get16(resource, node + 4));  // text
}

TEST(VersionInfo, StringsThatDoNotFitAreRefusedNamingTheLongest)
{
    std::wstring key;
    // 33000 characters take 66000 bytes, more than a 16-bit length can state.
    EXPECT_EQ("", version_resource({{L"Comments", std::wstring(33000, L'c')}, {L"ProductName", L"Zorbit"}}, &key));
    EXPECT_EQ(L"Comments", key);
    // Together too long, each short enough.
    key.clear();
    // Alone, these take 34000 and 35000 bytes and would fit; together they take 69000. The longer
    // one is to be named, although it comes second.
    EXPECT_EQ("", version_resource({{L"Comments", std::wstring(17000, L'c')}, {L"LegalCopyright", std::wstring(17500, L'l')}},
                                   &key));
    EXPECT_EQ(L"LegalCopyright", key);
    // 65200 bytes of text leave 335 below the limit for all headers, keys and the other string, so
    // this is close to the largest resource that fits.
    std::string fits = version_resource({{L"Comments", std::wstring(32600, L'c')}, {L"ProductName", L"Zorbit"}}, &key);
    ASSERT_FALSE(fits.empty());
    EXPECT_LE(fits.size(), 65535u);
    // The first word is the length of the whole resource. The bound checked before it matters,
    // since a larger size would not fit in the word.
    EXPECT_EQ(fits.size(), get16(fits, 0));
    version_contents read;
    ASSERT_TRUE(read_version_resource(fits, read));
    ASSERT_EQ(2u, read.strings.size());
    EXPECT_EQ(L"Zorbit", read.strings[1].value);
}

TEST(IconFile, GroupNamesPlanesOneWhereTheFileSaysNone)
{
    std::string ico;
    auto put16 = [&ico](uint16_t v) { ico += char(v & 0xff), ico += char(v >> 8); };
    // The file header: reserved 0, type 1 for icons, one image.
    put16(0), put16(1), put16(1);
    ico += char(16), ico += char(16), ico += char(0), ico += char(0);
    put16(0), put16(32);  // planes 0, 32 bits
    std::string image(40, '\0');
    image[0] = 40;
    // The size and the offset are 32-bit fields, written as two halves, low half first. The image
    // starts at 22, after the 6-byte header and one 16-byte entry.
    put16(uint16_t(image.size())), put16(0), put16(22), put16(0);
    ico += image;
    std::vector<icon_image> images;
    ASSERT_EQ("", read_icon_file(ico, images));
    ASSERT_EQ(1u, images.size());
    std::string group = icon_group(images, {5});
    // 6 bytes of header and one entry of 14: a group entry ends in a 2-byte id where the file's
    // has a 4-byte offset. Hence planes, bits and id at 4, 6 and 12 within the entry.
    ASSERT_EQ(20u, group.size());
    EXPECT_EQ(1u, get16(group, 6 + 4));   // planes
    EXPECT_EQ(32u, get16(group, 6 + 6));  // bits
    EXPECT_EQ(5u, get16(group, 6 + 12));  // id
}

TEST(IconFile, APngIsOneImageAndOtherFilesAreRefusedWithTheRemedy)
{
    auto png = [](uint32_t w, uint32_t h) {
        // The length is given because the literal holds zeros: 8 bytes of signature, 4 of chunk
        // length, 4 of chunk name. Width and height follow, high byte first, unlike the fields of
        // an .ico file.
        std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
        for (uint32_t v : {w, h})
            for (int shift = 24; shift >= 0; shift -= 8)
                s += char(v >> shift & 0xff);
        s += std::string("\x08\x06\0\0\0", 5);  // 8 bits, RGBA
        // Filler stands where the checksum and image data would be, so these rows pass only while
        // the reader leaves those unchecked.
        return s + std::string(20, 'x');
    };
    std::vector<icon_image> images;
    ASSERT_EQ("", read_icon_file(png(256, 256), images));
    ASSERT_EQ(1u, images.size());
    // The width is a single byte, in which 256 does not fit; icon files write it as 0.
    EXPECT_EQ(0, images[0].width);  // 256
    EXPECT_EQ(32, images[0].bit_count);
    EXPECT_EQ(png(256, 256), images[0].bytes);
    std::string group = icon_group(images, {1});
    EXPECT_EQ(0, group[6]);
    EXPECT_EQ(1u, get16(group, 6 + 4));
    const std::string remedy = ": save the icon as an .ico file, or as a PNG image of at most 256x256 pixels";
    // A side of 0 in a PNG is refused and not taken for 256. The GIF row's numbers are its first
    // two words read low byte first: "GI" is 0x4947, 18759, and "F8" is 0x3846, 14406.
    const std::pair<std::string, std::string> refused[] = {
        {png(300, 200), "it is a PNG image of 300x200 pixels; an icon is at most 256x256: scale it down"},
        {png(48, 257), "it is a PNG image of 48x257 pixels"},
        {png(0, 16), "it is a PNG image of 0x16 pixels"},
        {"BM" + std::string(60, '\0'), "it is a BMP bitmap, not an icon" + remedy},
        {std::string("\0\0\2\0\1\0", 6) + std::string(30, '\0'), "it is a cursor (.cur)"},
        {"GIF89a" + std::string(30, '\0'), "it is no icon file (its header reads 18759, 14406, not 0, 1)" + remedy},
    };
    for (const auto& [file, fault] : refused)
        EXPECT_NE(std::string::npos, read_icon_file(file, images).find(fault)) << fault << "\n" << read_icon_file(file, images);
}

// The rows both tools must agree on (tailor.SameCopiesFromBothTools writes
// them with both), and rows of well-formedness Wine's XmlLite does not check.
TEST(Manifest, ParsedAsXmlAndHeldToTheRootRules)
{
    const std::string ns = "xmlns=\"urn:schemas-microsoft-com:asm.v1\"";
    // This is 73 bytes long, so the bad byte placed right after it is reported as byte 74, counted
    // from 1. Changing this text changes that number.
    const std::string open = "<assembly " + ns + " manifestVersion=\"1.0\">";
    const std::pair<std::string, std::string> rows[] = {
        {open + "</assembly>", ""},
        {"\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + open + "<!-- c --></assembly>\n<!-- after -->\n", ""},
        {"<assembly " + ns + " manifestVersion=\"1.0\"/>", ""},
        {"<asmv1:assembly xmlns:asmv1=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"></asmv1:assembly>", ""},
        {open + "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"/></assembly>", ""},
        {open + "<a></assembly>", "it is not well-formed XML"},
        {open + "</assembly><x/>", "it is not well-formed XML"},
        {open + "</assembly>junk", "it is not well-formed XML"},
        {open + "\xc0\xaf</assembly>", "it is not UTF-8 text (byte 74): save it as UTF-8"},
        {"<assembly manifestVersion=\"1.0\"></assembly>",
         "its root element assembly is in the namespace \"\", not urn:schemas-microsoft-com:asm.v1"},
        {"<assembly/>", "not urn:schemas-microsoft-com:asm.v1"},
        {"<assembly " + ns + "></assembly>", "its root element assembly has no manifestVersion"},
        {"<assembly " + ns + " manifestVersion=\"2.0\"/>", "has manifestVersion=\"2.0\", not manifestVersion=\"1.0\""},
        {"<asmv3:assembly xmlns:asmv3=\"urn:schemas-microsoft-com:asm.v3\" manifestVersion=\"1.0\"/>",
         "its root element asmv3:assembly is in the namespace \"urn:schemas-microsoft-com:asm.v3\""},
        {"<html/>", "its root element is html, not assembly"},
        {"just words", "it is not well-formed XML"},
        {"", "it is not well-formed XML"},
        {"<!DOCTYPE assembly>" + open + "</assembly>", "a document type (DOCTYPE) is not allowed"},
        // Wine's XmlLite lets these pass; Windows' and expat refuse them.
        {open + "<a b='1' b='2'/></assembly>", "it is not well-formed XML"},
        {open + "<x:a/></assembly>", "it is not well-formed XML"},
        {open + "&bogus;</assembly>", "it is not well-formed XML"},
    };
    // An empty fault means the manifest must be accepted. It needs its own exact comparison,
    // because an empty string is found in any message and the search would pass whatever came
    // back.
    for (const auto& [text, fault] : rows) {
        std::string got = manifest_fault(text);
        if (fault.empty())
            EXPECT_EQ("", got) << text;
        else
            EXPECT_NE(std::string::npos, got.find(fault)) << text << "\n" << got;
    }
}
