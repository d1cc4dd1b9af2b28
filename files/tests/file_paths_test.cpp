// Path texts: the last separator, joining, the executable test and the
// wildcard test of a path's last component.
#include <gtest/gtest.h>

#include <string>

#include "files/file_paths.h"
#include "files/tfile.h"

namespace {

// Checks the text rules for paths: how tfile stores a path, how parent and name are joined, and
// what counts as executable or as a wildcard. Each test runs a table of inputs and expected
// results. text_of copies a buffer by its length, so the comparison covers every byte it holds.
std::string text_of(const tutf_buffer& b)
{
    return std::string(b.text(), b.length());
}

struct path_case {
    const char* given;
    const char* stored;
};

TEST(TfilePath, LastSeparatorIsNormalised)
{
    // At most one trailing separator goes, so a path ending in two keeps one. After a colon it
    // stays but becomes a slash, as "C:\" turns into "C:/", and a path that is just one separator
    // is kept as given.
    const path_case cases[] = {
        {"C:\\temp\\", "C:\\temp"}, {"C:\\", "C:/"},         {"C:/", "C:/"},       {"/", "/"},
        {"\\", "\\"},               {"C:/temp/", "C:/temp"}, {"a\\b", "a\\b"},     {"", ""},
        {"ab/", "ab"},              {"C:\\a\\\\", "C:\\a\\"}, {"x:/y:/", "x:/y:/"}, {"d\xc3\xa9/", "d\xc3\xa9"},
    };
    for (const path_case& c : cases) {
        tfile file(text_view(c.given));
        EXPECT_EQ(text_of(file.path), c.stored) << c.given;
    }
}

struct join_case {
    const char* parent;
    const char* name;
    const char* joined;
};

TEST(TfilePath, ParentAndNameAreJoined)
{
    // The parent is normalised first and gets a slash unless it still ends in a separator. The
    // name is taken as it is: "sub\" keeps its backslash.
    const join_case cases[] = {
        {"C:/temp", "a.txt", "C:/temp/a.txt"},
        {"C:/", "x", "C:/x"},
        {"C:\\", "x", "C:/x"},
        {"C:\\temp\\", "a", "C:\\temp/a"},
        {"", "n", "/n"},
        {"/", "n", "/n"},
        {"\\", "n", "\\n"},
        {"dir", "sub\\", "dir/sub\\"},
        {"dir", "", "dir/"},
    };
    for (const join_case& c : cases) {
        tfile parent(text_view(c.parent));
        tfile child(&parent, text_view(c.name));
        EXPECT_EQ(text_of(child.path), c.joined) << c.parent << " + " << c.name;
        tutf_buffer out;
        // Gets the parent as written, not the stored path, so it has to normalise the parent
        // itself to agree.
        ASSERT_TRUE(append_joined_path(out, text_view(c.parent), text_view(c.name)));
        EXPECT_EQ(text_of(out), c.joined);
    }
    // Without a parent the name alone, normalised.
    tfile orphan(nullptr, text_view("C:\\temp\\"));
    EXPECT_EQ(text_of(orphan.path), "C:\\temp");
    tref_ptr<tfile> made(orphan.newFile(&orphan, text_view("b")));
    ASSERT_TRUE(made);
    EXPECT_EQ(text_of(made->path), "C:\\temp/b");
}

TEST(TfilePath, ExecutableByExtension)
{
    // Only the text after the last dot of the last component counts, so "a.exe.txt" and
    // "dir.exe/file" fail, while ".exe" alone passes.
    const std::pair<const char*, bool> cases[] = {
        {"prog.exe", true},  {"run.EXE", true},   {"RUN.Com", true},       {"C:/a/b.com", true},
        {"run.", false},     {"exe", false},      {"a.b/c", false},        {"a.exe.txt", false},
        {"a.exee", false},   {"a.ex", false},     {"", false},             {"dir.exe/file", false},
        {".exe", true},      {"x.c\xc3\xb6m", false},
    };
    for (const auto& c : cases) {
        tfile file(text_view(c.first));
        EXPECT_EQ(file.isExecutable(), c.second) << c.first;
    }
}

TEST(TfilePath, WildcardOnlyCountsInTheLastComponent)
{
    // Both kinds of slash end a component, and so does nothing else here: the question mark in the
    // "\\?\" prefix lies in an earlier one.
    const std::pair<const char*, bool> cases[] = {
        {"C:/dir/*.txt", true}, {"C:/dir/a?", true},     {"C:/d*r/a", false}, {"\\\\?\\C:\\a", false},
        {"a*", true},           {"C:*", true},           {"C:/dir/", false},  {"", false},
        {"x\\y*\\z", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(last_component_has_wildcard(text_view(c.first)), c.second) << c.first;
}

} // namespace
