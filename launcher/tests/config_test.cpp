// The CONFIG table and its lookup.
#include <gtest/gtest.h>

#include "config.h"

namespace {

// Runs parse_config on texts of a given size, then looks up keys in such a table with
// config_value. Entries are split at each | and then at their first =, so a=b=c has the value b=c
// and an entry without = has an empty one. Even an empty text gives one entry.
TEST(ParseConfig, Table)
{
    using list = std::vector<std::string>;
    struct {
        std::string text;
        size_t size;
        // Parallel lists: the same index holds a key and its value, and a repeated key keeps both
        // entries.
        list keys, values;
    } cases[] = {
        {"UseJavaVM=true", 14, {"UseJavaVM"}, {"true"}},
        {"UseJavaVM=true|UseNativeVM=false", 32, {"UseJavaVM", "UseNativeVM"}, {"true", "false"}},
        {"a=b=c", 5, {"a"}, {"b=c"}},
        {"flag|=v|k=", 10, {"flag", "", "k"}, {"", "v", ""}},
        {"", 0, {""}, {""}},
        {"||", 2, {"", "", ""}, {"", "", ""}},
        {"a=1|b=2", 5, {"a", "b"}, {"1", ""}},  // cut at the resource's size
        {std::string("a=1\0|b=2", 8), 8, {"a"}, {"1"}},  // cut at a 0 byte
        {"SplashScreen=640x480;SMALL|SplashScreen=1024x768;LARGE", 54,
         {"SplashScreen", "SplashScreen"}, {"640x480;SMALL", "1024x768;LARGE"}},
    };
    for (const auto& c : cases) {
        config_table table = parse_config(c.text.data(), c.size);
        EXPECT_EQ(c.keys, table.keys) << c.text;
        EXPECT_EQ(c.values, table.values) << c.text;
        EXPECT_EQ(static_cast<int>(c.keys.size()), table.count) << c.text;
    }
}

TEST(ConfigValue, FirstExactKeyElseDefault)
{
    std::string text = "UseJavaVM=True|usenativevm=false|JavaVMParameters=-Xmx1g|UseJavaVM=true|Empty";
    config_table table = parse_config(text.data(), text.size());
    EXPECT_STREQ("True", config_value(&table, "UseJavaVM", "false"));
    // usenativevm differs in case, so it does not match and the default comes back.
    EXPECT_STREQ("true", config_value(&table, "UseNativeVM", "true"));
    EXPECT_STREQ("-Xmx1g", config_value(&table, "JavaVMParameters", ""));
    // The key is there without a value, which gives an empty text and not the default.
    EXPECT_STREQ("", config_value(&table, "Empty", "default"));
    EXPECT_STREQ("My Splash Screen", config_value(&table, "SplashScreenTitle", "My Splash Screen"));
    EXPECT_STREQ("d", config_value(nullptr, "UseJavaVM", "d"));
}

TEST(LauncherConfig, TestProgramHasNone)
{
    EXPECT_EQ(nullptr, launcher_config());
    // Without a table of its own the program gets the default.
    EXPECT_STREQ("false", config_value("UseJavaVM", "false"));
}

}  // namespace
