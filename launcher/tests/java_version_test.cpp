// Java versions, release files, the vendors' registry layouts and what a copy
// tells the user it needs.
#include <gtest/gtest.h>

#include "java_need.h"
#include "java_version.h"
#include "runtime_layouts.h"

namespace {

// For versions that are expected to parse. A refused text is reported as a failure without ending
// the test, since this function has to return a value.
java_version config_version(const char* text)
{
    java_version v;
    EXPECT_TRUE(parse_config_version(text, &v)) << text;
    return v;
}

// The strict form, for versions people write in a copy's configuration. A leading "1." is dropped
// when another number follows, so 1.8.0_292 and 8.0.292 give the same numbers. Anything left over,
// such as a build number after '+' or a space in front, refuses the whole text.
TEST(JavaVersion, ConfigForms)
{
    struct {
        const char* text;
        std::vector<unsigned> numbers;  // empty: refused
    } cases[] = {
        {"17", {17}},
        {"17.0.2", {17, 0, 2}},
        {"1.8", {8}},
        {"8", {8}},
        {"1.8.0_292", {8, 0, 292}},
        {"17.0.5.1", {17, 0, 5, 1}},
        {"1", {1}},  // not "1.N": no feature release dropped
        {"", {}},
        {"17.", {}},
        {".17", {}},
        {"17..0", {}},
        {"17a", {}},
        {"v17", {}},
        {"17_1.2", {}},  // '_' joins only the last number
        {"1.8.0_292_1", {}},
        {"17+35", {}},
        {"1234567890", {}},
        {" 17", {}},
    };
    for (const auto& c : cases) {
        java_version v;
        bool ok = parse_config_version(c.text, &v);
        // An empty list stands for a refusal, so the numbers are compared only for accepted texts.
        EXPECT_EQ(!c.numbers.empty(), ok) << c.text;
        if (ok) {
            EXPECT_EQ(c.numbers, v.numbers) << c.text;
            // The text stays as written even where the numbers change: "1.8" has the number 8 but
            // is still shown as "1.8".
            EXPECT_EQ(c.text, v.text);
        }
    }
}

// What runtimes say about themselves is read more leniently: a tail that starts with '+' or '-' is
// cut off, so 17.0.5+8 gives 17, 0, 5, although the configuration form refuses "17+35". Other
// leftovers, as in "17 LTS" or "17.0.5.x", make the whole version unknown instead of keeping the
// part that could be read.
TEST(JavaVersion, RuntimeTexts)
{
    struct {
        const char* text;
        std::vector<unsigned> numbers;  // empty: unknown
    } cases[] = {
        {"21.0.1", {21, 0, 1}},       {"17.0.5+8", {17, 0, 5}}, {"21-ea", {21}},
        {"1.8.0_292-b10", {8, 0, 292}}, {"1.8.0_292", {8, 0, 292}}, {"", {}},
        {"abc", {}},                  {"17 LTS", {}},            {"17.0.5.x", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.numbers, runtime_version(c.text).numbers) << c.text;
}

// A name counts when prefix, version and suffix together cover it, compared with regard to case.
// An empty suffix therefore turns zulu-17-jre down, which keeps the -jre keys apart from the
// others with the same prefix. The name "zu" checks that one shorter than its prefix is simply
// refused.
TEST(JavaVersion, KeyNames)
{
    struct {
        const char* name;
        const char* prefix;
        const char* suffix;
        std::vector<unsigned> numbers;  // empty: not a version subkey of that kind
    } cases[] = {
        {"17.0.9.9", "", "", {17, 0, 9, 9}},
        {"1.8.0_392", "", "", {8, 0, 392}},
        {"17.0.9+9", "", "", {17, 0, 9}},
        {"zulu-17", "zulu-", "", {17}},
        {"zulu-17-jre", "zulu-", "", {}},
        {"zulu-17-jre", "zulu-", "-jre", {17}},
        {"zulu-jre", "zulu-", "-jre", {}},
        {"jdk-21", "jdk-", "", {21}},
        {"jre-21", "jdk-", "", {}},
        {"Zulu-17", "zulu-", "", {}},
        {"CurrentVersion", "", "", {}},
        {"zu", "zulu-", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.numbers, key_version(c.name, c.prefix, c.suffix).numbers) << c.name << " " << c.suffix;
    // The text is the version alone, without the prefix and suffix.
    EXPECT_EQ("17", key_version("zulu-17-jre", "zulu-", "-jre").text);
}

// Numbers are compared as numbers from left to right, with absent ones counting as 0: 17 equals
// 17.0.0, and 17.0.2 comes before 17.0.10, which a comparison of text would turn round.
TEST(JavaVersion, Order)
{
    EXPECT_EQ(0, compare_versions(config_version("1.8.0_292"), config_version("8.0.292")));
    EXPECT_EQ(0, compare_versions(config_version("17"), config_version("17.0.0")));
    EXPECT_LT(compare_versions(config_version("1.8.0_292"), config_version("11")), 0);
    EXPECT_LT(compare_versions(config_version("17.0.2"), config_version("17.0.10")), 0);
    EXPECT_GT(compare_versions(config_version("17.0.5.1"), config_version("17.0.5")), 0);
}

TEST(JavaVersion, Range)
{
    struct {
        const char* version;  // a runtime's; "" unknown
        const char* min;      // "" not set
        const char* max;
        // Quotes the versions as they were written, so 1.8.0_291 does not appear as 8.0.291.
        const char* verdict;  // "" qualifies
    } cases[] = {
        {"1.8.0_292", "1.8", "", ""},
        {"1.8.0_292", "8", "", ""},
        {"1.8.0_292", "1.8.0_292", "", ""},
        {"1.8.0_291", "1.8.0_292", "", "version 1.8.0_291 is below JavaMinVersion 1.8.0_292"},
        {"1.8.0_292", "", "8", ""},
        {"1.8.0_292", "", "1.8", ""},
        {"11.0.2", "17", "", "version 11.0.2 is below JavaMinVersion 17"},
        {"17", "17", "", ""},
        {"17.0.9", "", "17", ""},
        {"18", "", "17", "version 18 is above JavaMaxVersion 17"},
        {"17.0.5", "", "17.0.5", ""},
        {"17.0.5.3", "", "17.0.5", ""},
        {"17.0.6", "", "17.0.5", "version 17.0.6 is above JavaMaxVersion 17.0.5"},
        {"17.0.4", "", "17.0.5", ""},
        {"17", "", "17.0.5", ""},
        {"21.0.1", "17", "21", ""},
        {"22", "17", "21", "version 22 is above JavaMaxVersion 21"},
        {"", "17", "", "version unknown, and JavaMinVersion is set"},
        {"", "", "21", "version unknown, and JavaMaxVersion is set"},
        {"", "17", "21", "version unknown, and JavaMinVersion and JavaMaxVersion are set"},
        {"", "", "", ""},
        {"11", "", "", ""},
    };
    for (const auto& c : cases) {
        java_range range;
        // An unset bound keeps its default value. Passing "" to config_version would fail the
        // test, because an empty text is no version.
        if (*c.min)
            range.min = config_version(c.min);
        if (*c.max)
            range.max = config_version(c.max);
        EXPECT_EQ(c.verdict, range_verdict(runtime_version(c.version), range))
            << c.version << " in " << c.min << ".." << c.max;
    }
}

// The key has to match whole and at the start of a line. JAVA_VERSION_DATE merely begins with the
// same letters, and in IMPLEMENTOR_VERSION the name appears inside the value; neither may be
// taken.
TEST(JavaVersion, ReleaseFile)
{
    EXPECT_EQ("21.0.1", release_java_version("IMPLEMENTOR=\"Eclipse Adoptium\"\nJAVA_VERSION=\"21.0.1\"\n"
                                             "JAVA_VERSION_DATE=\"2023-10-17\"\n"));
    EXPECT_EQ("1.8.0_292", release_java_version("JAVA_VERSION=\"1.8.0_292\"\r\nOS_NAME=\"Windows\"\r\n"));
    // Neither the quotes nor a line end after the value are required.
    EXPECT_EQ("17", release_java_version("JAVA_VERSION=17"));
    EXPECT_EQ("", release_java_version("IMPLEMENTOR_VERSION=\"JAVA_VERSION=1\"\nJAVA_VERSION_DATE=\"x\"\n"));
    EXPECT_EQ("", release_java_version(""));
}

TEST(RuntimeLayouts, VersionsHighestFirst)
{
    std::vector<std::wstring> subkeys = {L"11.0.21.9", L"17.0.9.9", L"CurrentVersion", L"1.8.0_392",
                                         L"17.0.10.7", L"8",         L"zulu-17"};
    std::vector<std::wstring> order;
    for (const auto& s : versions_highest_first(subkeys, "", ""))
        order.push_back(s.name);
    EXPECT_EQ((std::vector<std::wstring>{L"17.0.10.7", L"17.0.9.9", L"11.0.21.9", L"1.8.0_392", L"8"}), order);
    // The list is reused, so the first result has to be cleared. With an empty suffix, zulu-21-jre
    // is not among the results.
    order.clear();
    for (const auto& s : versions_highest_first({L"zulu-11", L"zulu-21-jre", L"zulu-21", L"zulu-8"}, "zulu-", ""))
        order.push_back(s.name);
    EXPECT_EQ((std::vector<std::wstring>{L"zulu-21", L"zulu-11", L"zulu-8"}), order);
}

// Fixes the complete list and its order, so adding or moving a key means changing this test too.
TEST(RuntimeLayouts, VendorOrder)
{
    std::vector<std::wstring> keys;
    // Writes an entry as key|suffix, with |32 added for a key that is not in the 64-bit view.
    // Copying the suffix character by character into a wide string works because it is plain
    // ASCII.
    for (const auto& k : vendor_keys())
        keys.push_back(k.key + L"|" + std::wstring(k.suffix, k.suffix + strlen(k.suffix)) +
                       (k.not_in_64_view ? L"|32" : L""));
    EXPECT_EQ((std::vector<std::wstring>{
                  L"Eclipse Adoptium\\JDK|", L"Eclipse Adoptium\\JRE|", L"AdoptOpenJDK\\JDK|", L"AdoptOpenJDK\\JRE|",
                  L"Eclipse Foundation\\JDK|", L"Eclipse Foundation\\JRE|", L"Semeru\\JDK|", L"Semeru\\JRE|",
                  L"Microsoft\\JDK|", L"Azul Systems\\Zulu|", L"Azul Systems\\Zulu|-jre",
                  L"Azul Systems\\Zulu 32-bit||32", L"Azul Systems\\Zulu 32-bit|-jre|32", L"BellSoft\\Liberica|",
                  L"BellSoft\\Liberica|"}),
              keys);
    // The prefix is not part of the strings above, so the two Liberica entries look alike there.
    // This check shows that the last of them is the one for jre- names.
    EXPECT_STREQ("jre-", vendor_keys().back().prefix);
}

// A trailing backslash is removed except from a drive root, because C: without it means the
// current folder on that drive. A release file is looked for one level above a folder called
// exactly bin, in any case: xbin and javapath give an empty path. In a PATH value, empty entries
// are dropped and quotes removed.
TEST(RuntimeLayouts, Paths)
{
    EXPECT_EQ(L"C:\\Program Files\\Eclipse Adoptium\\jdk-17.0.9.9-hotspot",
              home_of_value(L"C:\\Program Files\\Eclipse Adoptium\\jdk-17.0.9.9-hotspot\\"));
    EXPECT_EQ(L"C:\\Java", home_of_value(L"C:\\Java"));
    EXPECT_EQ(L"C:\\", home_of_value(L"C:\\"));
    EXPECT_EQ(L"C:\\jdk\\release", release_file_of(L"C:\\jdk\\bin\\javaw.exe"));
    EXPECT_EQ(L"C:\\jdk\\release", release_file_of(L"C:\\jdk\\BIN\\java.exe"));
    EXPECT_EQ(L"", release_file_of(L"C:\\Oracle\\javapath\\javaw.exe"));
    EXPECT_EQ(L"", release_file_of(L"C:\\xbin\\javaw.exe"));
    EXPECT_EQ(L"", release_file_of(L"javaw.exe"));
    EXPECT_EQ((std::vector<std::wstring>{L"C:\\Windows", L"C:\\Program Files\\Java\\bin", L"D:\\tools", L"C:\\"}),
              path_folders(L"C:\\Windows;;\"C:\\Program Files\\Java\\bin\";D:\\tools\\;C:\\;"));
    EXPECT_TRUE(path_folders(L"").empty());
}

// An entry that is present but empty, as in "JavaMaxVersion=", is a fault, while an absent one is
// not. The bounds are checked against each other by the same rule as runtimes: 17.0.2 to 17 is
// accepted because a maximum of 17 includes all of 17, whereas 17.0.6 to 17.0.5 leaves nothing.
TEST(JavaNeed, ConfigFaults)
{
    struct {
        const char* config;
        const char* fault;  // "" none
    } cases[] = {
        {"JavaMinVersion=17|JavaMaxVersion=21|JavaDownloadUrl=https://adoptium.net/", ""},
        {"JavaMinVersion=1.8.0_292|JavaMaxVersion=8", ""},
        {"JavaMinVersion=17|JavaMaxVersion=17", ""},
        {"JavaMinVersion=17.0.2|JavaMaxVersion=17", ""},
        {"JavaDownloadUrl=http://example.com/java", ""},
        {"JavaMinVersion=17+", "JavaMinVersion \"17+\" is no version: give numbers joined by dots, such as 17, "
                               "17.0.2, 1.8 or 1.8.0_292"},
        {"JavaMaxVersion=", "JavaMaxVersion \"\" is no version: give numbers joined by dots, such as 17, 17.0.2, "
                            "1.8 or 1.8.0_292"},
        {"JavaMinVersion=21|JavaMaxVersion=17", "JavaMinVersion 21 is above JavaMaxVersion 17: no version would qualify"},
        {"JavaMinVersion=17.0.6|JavaMaxVersion=17.0.5",
         "JavaMinVersion 17.0.6 is above JavaMaxVersion 17.0.5: no version would qualify"},
        {"JavaDownloadUrl=ftp://example.com/",
         "JavaDownloadUrl \"ftp://example.com/\" is no web page: give an address starting with https:// or http://, "
         "without spaces or quotes"},
        {"JavaDownloadUrl=https://", "JavaDownloadUrl \"https://\" is no web page: give an address starting with "
                                     "https:// or http://, without spaces or quotes"},
        {"JavaDownloadUrl=file:///C:/x.html", "JavaDownloadUrl \"file:///C:/x.html\" is no web page: give an address "
                                              "starting with https:// or http://, without spaces or quotes"},
        {"JavaDownloadUrl=https://a b", "JavaDownloadUrl \"https://a b\" is no web page: give an address starting "
                                        "with https:// or http://, without spaces or quotes"},
    };
    for (const auto& c : cases) {
        // The entries are separated by '|', and the parser is given the length along with the
        // text.
        config_table table = parse_config(c.config, strlen(c.config));
        EXPECT_EQ(c.fault, java_config_fault(table)) << c.config;
    }
}

// Builds the sentence from the parts that are set. Equal bounds give a single version, and two
// different ones give "11 to 17". If the bounds contradict each other, both are left out.
TEST(JavaNeed, Texts)
{
    struct {
        const char* config;
        // The word "64-bit" or "32-bit" comes from this argument: the first row has no entry about
        // bits and still says 64-bit. 0 leaves the word out.
        int bits;
        const wchar_t* text;
    } cases[] = {
        {"JavaMinVersion=17", 64, L"Acme needs a 64-bit Java runtime, version 17 or later. None was found on this computer."},
        {"JavaVMBits=32", 32, L"Acme needs a 32-bit Java runtime. None was found on this computer."},
        {"JavaRuntimeDir=runtime", 0, L"Acme needs a Java runtime. None was found on this computer."},
        {"JavaMaxVersion=1.8", 0, L"Acme needs a Java runtime, version 1.8 or earlier. None was found on this computer."},
        {"JavaMinVersion=11|JavaMaxVersion=17", 0,
         L"Acme needs a Java runtime, version 11 to 17. None was found on this computer."},
        {"JavaMinVersion=17|JavaMaxVersion=17", 64,
         L"Acme needs a 64-bit Java runtime, version 17. None was found on this computer."},
        {"JavaMinVersion=17|JavaDownloadUrl=https://adoptium.net/", 0,
         L"Acme needs a Java runtime, version 17 or later. None was found on this computer."},
        // What nuv-tailor refuses counts as not set.
        {"JavaMinVersion=seventeen|JavaDownloadUrl=ftp://x", 0, L"Acme needs a Java runtime. None was found on this computer."},
        {"JavaMinVersion=21|JavaMaxVersion=17", 0, L"Acme needs a Java runtime. None was found on this computer."},
    };
    for (const auto& c : cases) {
        config_table table = parse_config(c.config, strlen(c.config));
        // True for the refused values as well: an entry with a bad value still shows that the copy
        // states a need, even though the value itself is left out of the sentence.
        EXPECT_TRUE(copy_states_java_needs(&table)) << c.config;
        EXPECT_EQ(c.text, need_text(L"Acme", java_need_of(&table, c.bits))) << c.config;
    }
    // The message box asks a question and does not show the address, whereas the console text has
    // nothing to click and prints it. Without an address, both return the sentence unchanged.
    EXPECT_EQ(L"A.\n\nOpen the download page?", need_box_text(L"A.", L"https://adoptium.net/"));
    EXPECT_EQ(L"A.", need_box_text(L"A.", L""));
    EXPECT_EQ(L"A.\r\nDownload page: https://adoptium.net/", need_console_text(L"A.", L"https://adoptium.net/"));
    EXPECT_EQ(L"A.", need_console_text(L"A.", L""));
    // The number is the length of the literal and has to change with it; the same holds for the 32
    // below.
    config_table url = parse_config("JavaDownloadUrl=https://adoptium.net/", 37);
    EXPECT_EQ("https://adoptium.net/", java_need_of(&url, 0).download_url);
    config_table plain = parse_config("UseJavaVM=true|UseNativeVM=false", 32);
    // Choosing between the Java and native VM states no need about the runtime, and a null table
    // is accepted and counts as stating none.
    EXPECT_FALSE(copy_states_java_needs(&plain));
    EXPECT_FALSE(copy_states_java_needs(nullptr));
    // The second name is used when the first is empty or just the framework's own "nuv", which
    // would tell the user nothing about the application.
    EXPECT_EQ(L"Acme", need_title(L"Acme", L"acme-launcher"));
    EXPECT_EQ(L"Zorbit", need_title(L"nuv", L"Zorbit"));
    EXPECT_EQ(L"Zorbit", need_title(L"", L"Zorbit"));
}

}  // namespace
