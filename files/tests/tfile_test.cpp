// The local file object on real files: kinds and attributes, deleting,
// creating, renaming, lengths and times, permissions and the Users grant,
// volumes, and a path that is not ASCII through every operation.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/unique_win32.h"
#include "files/file_listing.h"
#include "files/file_stream.h"
#include "files/file_permissions.h"
#include "files/tests/file_test_dir.h"
#include "files/tfile.h"
#include "files/volume_text.h"

namespace {

using file_test::widen;

class Tfile : public file_test::scratch_dir {
protected:
    // The string from at() dies when this statement ends, so tests that keep the returned object
    // rely on tfile holding its own text.
    tfile file(const std::string& name) { return tfile(text_view(at(name).c_str())); }
    // Asks Windows directly, so results of tfile are checked against a second source. A path that
    // does not exist gives INVALID_FILE_ATTRIBUTES, with all 32 bits set, so a masked test of one
    // bit means something only if the path exists.
    DWORD attributes(const std::string& name) { return GetFileAttributesW(widen(at(name)).c_str()); }
    void TearDown() override
    {
        scratch_dir::TearDown();
    }
};

TEST_F(Tfile, InfoBits)
{
    make_file("plain.txt");
    make_file("rh.txt", 0, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    make_dir("dir");
    make_dir("hdir", FILE_ATTRIBUTE_HIDDEN);
    // The expected values are sums of bits. A plain file gives 0x05 and a directory 0x03. Hidden
    // adds 0x10, so hdir is 0x03 + 0x10 = 0x13. Read-only adds 0x08, so rh.txt is 0x05 + 0x10 +
    // 0x08 = 0x1D. A missing path gives 0, and a trailing backslash on a directory changes
    // nothing.
    const std::pair<const char*, int32_t> cases[] = {
        {"plain.txt", 0x05}, {"rh.txt", 0x1D}, {"dir", 0x03}, {"hdir", 0x13}, {"missing", 0}, {"dir\\", 0x03},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file(c.first).getInfo(), c.second) << c.first;
    // With a child name the joined path.
    tfile dir(text_view(root.c_str()));
    // The object stands for the root directory, yet the answer is the child's 0x1D, not the
    // directory's 0x03, so the name must have been joined before the query.
    EXPECT_EQ(dir.getInfo(text_view("rh.txt")), 0x1D);
    EXPECT_EQ(dir.getInfo(text_view("")), 0x03);
    EXPECT_EQ(dir.getInfo(text_view("nope")), 0);
    EXPECT_EQ(dir.reservedQuery(), 0);
    EXPECT_TRUE(dir.reservedCheck());
}

TEST_F(Tfile, DeleteFilesAndDirectories)
{
    make_file("f");
    make_dir("empty");
    make_dir("full");
    make_file("full\\inside");
    EXPECT_TRUE(file("f").deleteFile());
    EXPECT_FALSE(exists("f"));
    EXPECT_TRUE(file("empty").deleteFile());
    EXPECT_FALSE(exists("empty"));
    // Deletion does not recurse. A directory with something in it is refused, and the file inside
    // must survive the attempt.
    EXPECT_FALSE(file("full").deleteFile());
    EXPECT_TRUE(exists("full\\inside"));
    EXPECT_TRUE(file("never").deleteFile()) << "a missing path counts as deleted";
    // With a child name the joined path is deleted, here the inner file, while the directory
    // object itself stays usable.
    EXPECT_TRUE(file("full").deleteFile(text_view("inside")));
    EXPECT_FALSE(exists("full\\inside"));
}

TEST_F(Tfile, CreateDirectoryAndNewFile)
{
    make_file("afile");
    make_dir("there");
    // An existing directory counts as success, since the wanted state is already there. An
    // existing file of that name is a failure.
    EXPECT_TRUE(file("there").createDirectory());
    EXPECT_FALSE(file("afile").createDirectory());
    EXPECT_FALSE(file("a\\b\\c").createDirectory()) << "parents are not made";
    EXPECT_FALSE(exists("a"));
    EXPECT_TRUE(file("new\\").createDirectory());
    EXPECT_EQ(attributes("new") & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

    // Unlike createDirectory, this reports true only when the call made the file, so the second
    // call on the same name must give false. A missing parent directory also gives false.
    EXPECT_TRUE(file("fresh").createNewFile());
    EXPECT_EQ(file("fresh").fileLength(), 0);
    EXPECT_FALSE(file("fresh").createNewFile());
    EXPECT_FALSE(file("nodir\\x").createNewFile());
}

TEST_F(Tfile, RenameMovesButNeverReplaces)
{
    // The lengths 3 and 7 serve as marks: after the refused rename they show that neither file was
    // moved, emptied or swapped.
    make_file("from", 3);
    make_file("taken", 7);
    EXPECT_FALSE(file("from").renameTo(file("taken")));
    EXPECT_EQ(file("from").fileLength(), 3);
    EXPECT_EQ(file("taken").fileLength(), 7);
    // The source object is kept in a variable so that its path can be inspected after the move. It
    // still names the old place, so a caller who wants the moved file needs a new object.
    tfile from = file("from");
    EXPECT_TRUE(from.renameTo(file("moved")));
    EXPECT_FALSE(exists("from"));
    EXPECT_EQ(file("moved").fileLength(), 3);
    EXPECT_STREQ(from.path.text(), at("from").c_str()) << "the object's path stays";
    EXPECT_FALSE(file("gone").renameTo(file("elsewhere")));
}

TEST_F(Tfile, LengthOfExactlyThePath)
{
    // The lengths differ so that a wrong match is visible: if "a?" were taken as a pattern it
    // would find a1 and answer 100 instead of -1.
    make_file("five", 5);
    make_file("a1", 100);
    make_dir("d");
    EXPECT_EQ(file("five").fileLength(), 5);
    // A missing path is told apart from an empty file by -1. A directory exists, so it gives 0.
    EXPECT_EQ(file("missing").fileLength(), -1);
    EXPECT_EQ(file("d").fileLength(), 0);
    tfile dir(text_view(root.c_str()));
    EXPECT_EQ(dir.fileLength(text_view("five")), 5);
    // A wildcard would find a1's data for a path that names no file.
    EXPECT_EQ(file("a?").fileLength(), -1);
    EXPECT_EQ(file("a*").fileLength(), -1);
    EXPECT_EQ(dir.fileLength(text_view("*")), -1);
}

TEST_F(Tfile, ModifiedTimeRoundTrip)
{
    make_file("t");
    make_dir("d");
    // Every time field has a value of its own, so a swapped pair would show. The last field is the
    // weekday, where Sunday is 7; SYSTEMTIME would count it as 0.
    date_time_record set = {2019, 7, 14, 9, 30, 15, 250, 7};
    // Both kinds are tried because Windows opens a directory handle only with
    // FILE_FLAG_BACKUP_SEMANTICS, so a file alone would not prove the directory case.
    for (const char* name : {"t", "d"}) {
        tfile f = file(name);
        // The second argument picks the direction: false writes the record to the file, true fills
        // the record from it.
        EXPECT_TRUE(f.getSetModified(set, false)) << name;
        date_time_record got;
        ASSERT_TRUE(f.getSetModified(got, true)) << name;
        EXPECT_EQ(got.year, 2019);
        EXPECT_EQ(got.month, 7);
        EXPECT_EQ(got.day, 14);
        EXPECT_EQ(got.hour, 9);
        EXPECT_EQ(got.minute, 30);
        EXPECT_EQ(got.second, 15);
        EXPECT_EQ(got.millisecond, 250);
        EXPECT_EQ(got.day_of_week, 7) << "14 July 2019 was a Sunday";
    }

    // The year 1234 is a marker. A failed read must leave the caller's record as it was, and must
    // not fill in part of it.
    date_time_record untouched;
    untouched.year = 1234;
    EXPECT_FALSE(file("missing").getSetModified(untouched, true));
    EXPECT_EQ(untouched.year, 1234);
    EXPECT_FALSE(file("missing").getSetModified(set, false));
    // A wildcard names no file, although "t" matches it.
    EXPECT_FALSE(file("?").getSetModified(untouched, true));
    EXPECT_EQ(untouched.year, 1234);

    // A record that names no time sets nothing.
    date_time_record bad = set;
    // A month past 12 has no calendar time, so the call must fail before the file is touched.
    bad.month = 13;
    EXPECT_FALSE(file("t").getSetModified(bad, false));
    bad = set;
    // SYSTEMTIME keeps the year in 16 bits, so 65536 + 2019 cut to that width is 2019. The range
    // has to be checked before the value is narrowed.
    bad.year = 65536 + 2019; // would wrap to a valid year
    EXPECT_FALSE(file("t").getSetModified(bad, false));
    // After both refused records the time still reads July 2019, which shows that neither attempt
    // wrote anything.
    date_time_record got;
    ASSERT_TRUE(file("t").getSetModified(got, true));
    EXPECT_EQ(got.year, 2019);
    EXPECT_EQ(got.month, 7);
}

TEST(PermissionMapping, AttributesAfterSet)
{
    // One call of attributes_after_set: the attributes a file has now, the bits to set, the bits
    // to clear, and the value that would be handed to Windows.
    struct set_case {
        DWORD current;
        uint32_t flags, clear;
        bool directory;
        DWORD expected;
    };
    // The cases fix these rules: 0x8000 is read-only, 0x4000 archive, 0x2000 system and 0x1000
    // hidden. Clear beats set, so 0xF000 with clear 0x4000 leaves the other three. System is
    // dropped unless it is asked for again. Compressed and directory bits are left out of the
    // result. When nothing remains a file gets FILE_ATTRIBUTE_NORMAL, but a directory gets 0. Bits
    // above 0xF000 have no effect.
    const set_case cases[] = {
        {FILE_ATTRIBUTE_ARCHIVE, 0x8000, 0, false, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
        {FILE_ATTRIBUTE_READONLY, 0, 0x8000, false, FILE_ATTRIBUTE_NORMAL},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY, 0, 0x8000, true, 0},
        {0, 0x8000, 0x8000, false, FILE_ATTRIBUTE_NORMAL},
        {FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN, 0, 0, false, FILE_ATTRIBUTE_HIDDEN},
        {FILE_ATTRIBUTE_SYSTEM, 0x2000, 0, false, FILE_ATTRIBUTE_SYSTEM},
        {FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_COMPRESSED, 0x1000, 0, false,
         FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN},
        {0, 0x30000, 0, false, FILE_ATTRIBUTE_NORMAL},
        {0, 0xF000, 0x4000, false,
         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY},
    };
    for (const set_case& c : cases)
        EXPECT_EQ(attributes_after_set(c.current, c.flags, c.clear, c.directory), c.expected)
            << std::hex << c.current << " +" << c.flags << " -" << c.clear;
    EXPECT_EQ(supported_permission_bits(0xFFFFFFFFu), 0xF000u);
    // Bits outside 0xF000 fall away: 0x49000 & 0xF000 = 0x9000.
    EXPECT_EQ(supported_permission_bits(0x49000), 0x9000u);
    // INVALID_FILE_ATTRIBUTES has all bits set, so without a check of its own a missing file would
    // appear to have every permission bit.
    EXPECT_EQ(permission_bits_of(INVALID_FILE_ATTRIBUTES, 0xFFFFFFFFu), 0u);
    // The second argument limits the answer: system is set on the file too, but it was not asked
    // about.
    EXPECT_EQ(permission_bits_of(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM, 0x8000), 0x8000u);
}

TEST_F(Tfile, PermissionsReadSetAndCleared)
{
    // Wine keeps the archive bit set on every file (and keeps neither
    // read-only nor archive on a directory): 0x9000 shows with the archive
    // bit left out of the question.
    make_file("rh", 0, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    // Read-only, archive and hidden together: 0x8000 + 0x4000 + 0x1000 = 0xD000. The next call
    // takes 0x4000 out of the mask and gets 0x9000.
    EXPECT_EQ(file("rh").getSetPermissionsAndFlags(permissions_read, 0xFFFFFFFFu, 0), 0xD000u);
    EXPECT_EQ(file("rh").getSetPermissionsAndFlags(permissions_read, 0xFFFFBFFFu, 0), 0x9000u);
    EXPECT_EQ(file("rh").getSetPermissionsAndFlags(permissions_read, 0x8000, 0), 0x8000u);
    make_dir("hd", FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(file("hd").getSetPermissionsAndFlags(permissions_read, 0xFFFFFFFFu, 0), 0x1000u);
    // For a missing file both reading and setting give 0, which is also the answer for a file with
    // none of the bits. Callers can't tell the two apart from this value.
    EXPECT_EQ(file("missing").getSetPermissionsAndFlags(permissions_read, 0xFFFFFFFFu, 0), 0u);
    EXPECT_EQ(file("missing").getSetPermissionsAndFlags(permissions_set, 0x8000, 0), 0u);
    // This operation tells which bits can be handled at all, so the full mask comes back as 0xF000
    // whatever attributes a file has.
    EXPECT_EQ(file("").getSetPermissionsAndFlags(permissions_supported, 0xFFFFFFFFu, 0), 0xF000u);

    // The result is what the call returns, while the attributes are what Windows reports for the
    // file afterwards. Both are checked, so a correct return value can't hide a change that was
    // not made.
    struct set_case {
        uint32_t flags, clear, result;
        DWORD attributes; // of the file afterwards, less the archive bit Wine may add
    };
    const set_case cases[] = {
        {0x8000, 0, 0x8000, FILE_ATTRIBUTE_READONLY},
        {0x8000, 0x8000, 0, 0},
        {0x9000, 0, 0x9000, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
        {0, 0x1000, 0, 0},
        // Set and clear together: the answer covers both bits asked about.
        {0x8000 | 0x4000, 0x4000, 0x8000, FILE_ATTRIBUTE_READONLY},
        {0x1000 | 0x8000, 0x8000, 0x1000, FILE_ATTRIBUTE_HIDDEN},
        {0x10000, 0, 0, 0},
    };
    for (const set_case& c : cases) {
        make_file("p");
        // Starts each case from the same state, so that an expected attribute can only come from
        // the call under test.
        SetFileAttributesW(widen(at("p")).c_str(), FILE_ATTRIBUTE_NORMAL);
        // The returned value covers the union of set and clear bits, read after the change.
        // Setting 0xC000 while clearing 0x4000 asks about both bits and gives 0x8000, as clear
        // wins for the archive bit.
        uint32_t r = file("p").getSetPermissionsAndFlags(permissions_set, c.flags, c.clear);
        DWORD all = attributes("p");
        // Wine reports every file as archived, whatever was set.
        EXPECT_EQ(r & ~0x4000u, c.result) << std::hex << "+" << c.flags << " -" << c.clear;
        // Compares the full answer, archive bit included, with the attributes now on the file.
        // This holds with or without the archive bit that Wine adds.
        EXPECT_EQ(r, permission_bits_of(all, c.flags | c.clear)) << std::hex << "+" << c.flags << " -" << c.clear;
        // FILE_ATTRIBUTE_NORMAL is masked as well, because Windows reports it for a file with no
        // other attribute, where the table has 0.
        DWORD now = all & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(now, c.attributes) << std::hex << "+" << c.flags << " -" << c.clear;
        // DeleteFileW refuses a read-only file, so the attribute must come off first. Otherwise
        // the file of one case would still be there for the next.
        SetFileAttributesW(widen(at("p")).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(widen(at("p")).c_str());
    }
    make_file("a");
    // A child name applies the change to the joined path.
    tfile dir(text_view(root.c_str()));
    // The two reads that follow separate the targets: the child now has 0x1000 and the directory
    // itself still gives 0, so the change went to the joined path alone.
    EXPECT_EQ(dir.getSetPermissionsAndFlags(permissions_set, 0x1000, 0, text_view("a")), 0x1000u);
    EXPECT_EQ(file("a").getSetPermissionsAndFlags(permissions_read, 0x1000, 0), 0x1000u);
    EXPECT_EQ(dir.getSetPermissionsAndFlags(permissions_read, 0x1000, 0), 0u);
}

// ---- Streams ----

std::string text_of_error(terror* error)
{
    std::string t = error && error->text ? error->text->utf8_text() : "";
    release(error);
    return t;
}

// Reads from the current position in pieces of up to 64 bytes. The loop stops at 0 or below, so a
// read error looks like the end of the data, and only the comparison of the text reveals it.
std::string read_all(FileRandomStream* s)
{
    std::string out;
    char buffer[64];
    int32_t n;
    while ((n = s->read(buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    return out;
}

// A fatal gtest assertion needs a function returning void, and it leaves only this helper. After a
// failed write the calling test goes on and fails at its later checks.
void write_text(FileRandomStream* s, const std::string& text)
{
    ASSERT_TRUE(s->write(text.data(), static_cast<int32_t>(text.size())));
}

TEST_F(Tfile, OutputStreamsTruncateOrAppend)
{
    make_file("out", 10);
    // Starts as a non-null value that is no real object, so the check for null below proves that a
    // successful open clears the caller's pointer.
    terror* error = reinterpret_cast<terror*>(1);
    // The tref_ptr takes the returned reference. The later reset calls replace it, after the
    // stream has been closed by hand.
    tref_ptr<FileRandomStream> s(file("out").openOutputStream(false, &error));
    ASSERT_TRUE(s);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(s->length(), 0) << "a fresh output starts empty";
    write_text(s.get(), "hello");
    s->close();

    // Appending opens at the end of the old data: position 5 after "hello". The next write then
    // gives the 11 bytes of "hello world".
    s.reset(file("out").openOutputStream(true, &error));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getPosition(), 5);
    write_text(s.get(), " world");
    s->close();

    s.reset(file("out").openInputStream(&error));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getPosition(), 0);
    EXPECT_EQ(read_all(s.get()), "hello world");
    // A stream opened for input refuses to write and reports this by its return value.
    EXPECT_FALSE(s->write("x", 1));
    s->close();

    // Appending to a missing file makes it.
    s.reset(file("new").openOutputStream(true, &error));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getPosition(), 0);
    s->close();
    EXPECT_TRUE(exists("new"));
}

TEST_F(Tfile, StreamOpenFailures)
{
    make_dir("adir");
    make_file("adir\\inside");
    // Each failing open below stores a new error here, and text_of_error releases it before the
    // next call reuses the variable.
    terror* error = nullptr;
    // Never a file in a directory's place.
    EXPECT_EQ(file("adir").openOutputStream(false, &error), nullptr);
    EXPECT_EQ(text_of_error(error), "Could not remove file.");
    EXPECT_EQ(attributes("adir") & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(exists("adir\\inside"));
    // The empty directory needs its own case, because deleteFile succeeds on one. An output stream
    // that simply deleted whatever was in its way would replace this directory with a file.
    make_dir("emptydir");
    EXPECT_EQ(file("emptydir").openOutputStream(false, &error), nullptr);
    EXPECT_EQ(text_of_error(error), "Could not remove file.");
    EXPECT_TRUE(exists("emptydir"));

    EXPECT_EQ(file("missing").openInputStream(&error), nullptr);
    std::string missing = text_of_error(error);
    EXPECT_FALSE(missing.empty());
    // The expected text is built from the same system code instead of being written out, because
    // Windows words its messages in the language of the system.
    tref_ptr<tconstant_string> expected(os_error_text(ERROR_FILE_NOT_FOUND, text_view("x")));
    EXPECT_EQ(missing, std::string(expected->utf8_text()));
    EXPECT_FALSE(exists("missing"));

    // The mode must match exactly: wrong case, an extra character and an empty mode are all
    // refused. The accepted "w" below also shows that the error is cleared again after the
    // failures.
    for (const char* mode : {"a", "R", "", "rw+"}) {
        EXPECT_EQ(file("m").openRandomStream(mode, &error), nullptr) << mode;
        EXPECT_EQ(text_of_error(error), "Illegal open mode.") << mode;
    }
    tref_ptr<FileRandomStream> s(file("m").openRandomStream("w", &error));
    ASSERT_TRUE(s);
    EXPECT_EQ(error, nullptr);
    s->close();
}

// U+0000 in Java text is C0 80 in modified UTF-8: checks of the text see it
// whole, but Windows would see the path end at it. Such a path names nothing.
TEST_F(Tfile, APathHoldingNulNamesNothing)
{
    make_file("abc", 3);
    make_dir("dir");
    // Neither byte is zero, so c_str() and text_view carry the sequence whole. It becomes U+0000
    // only when the path is converted for Windows.
    const std::string nul = "\xc0\x80";
    tfile dir(text_view(root.c_str()));
    // Cut at the NUL, this path would be "a*", which matches abc, and the answer would be 3
    // instead of -1.
    EXPECT_EQ(file("a*" + nul + "\\b").fileLength(), -1) << "what the wildcard check is to stop";
    EXPECT_EQ(file("abc" + nul + "x").fileLength(), -1);
    EXPECT_EQ(dir.fileLength(text_view(("abc" + nul + "x").c_str())), -1);
    EXPECT_EQ(file("abc" + nul + "x").getInfo(), 0);
    EXPECT_EQ(dir.getInfo(text_view(("abc" + nul).c_str())), 0);
    // The text ends in .exe, but Windows would see x.bat. The same name without the NUL is
    // accepted on the next line, so the refusal comes from the NUL and not from the ending.
    EXPECT_FALSE(tfile(text_view(("x.bat" + nul + ".exe").c_str())).isExecutable());
    EXPECT_TRUE(tfile(text_view("x.bat.exe")).isExecutable());
    EXPECT_EQ(file("abc" + nul + "x").getSetPermissionsAndFlags(permissions_read, 0xFFFFFFFF, 0), 0u);
    EXPECT_EQ(file("abc" + nul + "x").getSetPermissionsAndFlags(permissions_set, 0x8000, 0), 0u);
    // The return value 0 alone would not show a change made to the cut path, so the attribute of
    // abc is checked directly.
    EXPECT_EQ(attributes("abc") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(file("abc" + nul + "x").getSetPermissionsAndFlags(permissions_set, users_full_access_bit, 0), 0u);
    EXPECT_FALSE(file("new" + nul + "x").createNewFile());
    EXPECT_FALSE(exists("new"));
    EXPECT_FALSE(file("made" + nul + "x").createDirectory());
    EXPECT_FALSE(exists("made"));
    // Deleting what is not there counts as done; the cut path stays.
    file("abc" + nul + "x").deleteFile();
    // The directory is empty, so a call that reached the cut path would really remove it. The
    // results of both deletions are ignored; what counts is that abc and dir still exist.
    file("dir" + nul + "x").deleteFile();
    EXPECT_TRUE(exists("abc"));
    EXPECT_TRUE(exists("dir"));
    // Both ends of a rename are tried, since a NUL in the target could otherwise move abc to the
    // shortened name "moved".
    EXPECT_FALSE(file("abc" + nul + "x").renameTo(file("moved")));
    EXPECT_FALSE(file("abc").renameTo(file("moved" + nul + "x")));
    EXPECT_TRUE(exists("abc"));
    EXPECT_FALSE(exists("moved"));
    terror* error = nullptr;
    EXPECT_EQ(file("abc" + nul + "x").openRandomStream("w", &error), nullptr);
    release(error);
    error = nullptr;
    EXPECT_EQ(file("abc" + nul + "x").openInputStream(&error), nullptr);
    release(error);
    EXPECT_EQ(file("abc").fileLength(), 3) << "not truncated";
    // Starts at -1, so the 0 below must have been written by the call and is not just a leftover.
    int32_t count = -1;
    tfile_entry** entries = dir.listFiles(text_view(("a*" + nul + "x").c_str()), 0, &count);
    EXPECT_EQ(count, 0);
    free_file_list(entries, count);
}

// ---- The Users grant ----

// The security calls around the real ones: counted, able to fail a writing
// call, and keeping the ACL last written per path. Wine keeps no ACE on a
// file (it turns the DACL into Unix mode bits and builds the DACL it reports
// from them), so the ACL written is read back from here.
struct counted_calls {
    // The replacement functions capture nothing, so their counters, switches and records live in
    // static members shared by all tests. Call reset() before each use, or results of an earlier
    // test leak in.
    static inline int set_named = 0;
    static inline int set_entries = 0;
    static inline bool fail_set_entries = false;
    static inline bool fail_set_named = false;
    static inline std::map<std::wstring, std::vector<BYTE>> written;

    // Records are filed under the path as spelled, so a lookup finds one only with the same
    // spelling that was passed to the write.
    static std::wstring key(text_view path) { return widen(std::string(path.text, path.size())); }

    static security_calls make()
    {
        security_calls c = system_security_calls;
        c.get_named_security_info = [](text_view path, SECURITY_INFORMATION what, PSID* owner, PACL* dacl,
                                       PSECURITY_DESCRIPTOR* sd) -> DWORD {
            // The real call comes first, so a missing file still fails with its true error. The
            // recorded ACL replaces the answer only after success.
            DWORD r = system_security_calls.get_named_security_info(path, what, owner, dacl, sd);
            auto found = written.find(key(path));
            if (r != ERROR_SUCCESS || found == written.end())
                return r;
            // The real descriptor is dropped here, as the caller will free only the one it is
            // given.
            LocalFree(*sd);
            const std::vector<BYTE>& acl = found->second;
            // Descriptor and ACL share one block, with the ACL right behind the descriptor, so a
            // single LocalFree of the descriptor releases both, as with the real function.
            auto* block = static_cast<BYTE*>(LocalAlloc(LPTR, sizeof(SECURITY_DESCRIPTOR) + acl.size()));
            std::copy(acl.begin(), acl.end(), block + sizeof(SECURITY_DESCRIPTOR));
            InitializeSecurityDescriptor(block, SECURITY_DESCRIPTOR_REVISION);
            SetSecurityDescriptorDacl(block, TRUE, reinterpret_cast<PACL>(block + sizeof(SECURITY_DESCRIPTOR)), FALSE);
            *sd = block;
            *dacl = reinterpret_cast<PACL>(block + sizeof(SECURITY_DESCRIPTOR));
            // The owner pointed into the descriptor freed above, so it must not be passed on.
            if (owner)
                *owner = nullptr;
            return ERROR_SUCCESS;
        };
        c.set_named_security_info = [](text_view path, SECURITY_INFORMATION what, PACL dacl) -> DWORD {
            // Counted before the forced failure, so the number is that of attempts, not of
            // successful writes.
            ++set_named;
            if (fail_set_named)
                return ERROR_ACCESS_DENIED;
            DWORD r = system_security_calls.set_named_security_info(path, what, dacl);
            if (r == ERROR_SUCCESS) {
                const BYTE* bytes = reinterpret_cast<const BYTE*>(dacl);
                // AclSize is the length of the whole ACL in bytes. The bytes are copied because
                // the caller may free its ACL after the call. A failed write records nothing.
                written[key(path)] = std::vector<BYTE>(bytes, bytes + dacl->AclSize);
            }
            return r;
        };
        c.set_entries_in_acl = [](ULONG n, PEXPLICIT_ACCESS_W e, PACL old_acl, PACL* new_acl) -> DWORD {
            // Counted even when it is made to fail, so a count of 0 means the code gave up before
            // it began to build an ACL.
            ++set_entries;
            return fail_set_entries ? ERROR_INVALID_PARAMETER : system_security_calls.set_entries_in_acl(n, e, old_acl, new_acl);
        };
        return c;
    }
    static void reset()
    {
        set_named = set_entries = 0;
        fail_set_entries = fail_set_named = false;
        written.clear();
    }
};

// Entries of the ACL written for path that allow the Users group (by its
// SID) GENERIC_ALL, inherited by sub-containers and objects; -1 when none was written.
int users_full_control_entries(const std::wstring& path)
{
    auto found = counted_calls::written.find(path);
    if (found == counted_calls::written.end())
        return -1;
    PACL dacl = reinterpret_cast<PACL>(found->second.data());
    PSID users = nullptr;
    // This is the well-known SID of the local Users group. The group's name differs between
    // language versions of Windows, while the SID does not.
    ConvertStringSidToSidW(L"S-1-5-32-545", &users);
    unique_local users_owner(users);
    ULONG n = 0;
    PEXPLICIT_ACCESS_W entries = nullptr;
    if (GetExplicitEntriesFromAclW(dacl, &n, &entries) != ERROR_SUCCESS)
        return -1;
    unique_local entries_owner(entries);
    // The entries are counted, not just looked for, so a duplicate grant would show as 2. A result
    // of 0 means an ACL was written without a fitting entry, while -1 means none was written or it
    // could not be read.
    int matching = 0;
    for (ULONG i = 0; i < n; ++i)
        if (entries[i].Trustee.TrusteeForm == TRUSTEE_IS_SID &&
            EqualSid(static_cast<PSID>(entries[i].Trustee.ptstrName), users) &&
            entries[i].grfAccessMode == GRANT_ACCESS && entries[i].grfAccessPermissions == GENERIC_ALL &&
            entries[i].grfInheritance == SUB_CONTAINERS_AND_OBJECTS_INHERIT)
            ++matching;
    return matching;
}

// What the process writes to standard output while f runs.
template <class F> std::string standard_output_of(F f)
{
    wchar_t temp[MAX_PATH], name[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // With 0 as the third argument Windows picks a free name and creates the file at once, so the
    // open below replaces an empty file that already exists.
    GetTempFileNameW(temp, L"out", 0, name);
    HANDLE capture = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
    // Only output that fetches its handle through GetStdHandle while f runs lands in the file. The
    // old handle is put back before the reading starts, so later test output goes where it
    // belongs.
    SetStdHandle(STD_OUTPUT_HANDLE, capture);
    f();
    SetStdHandle(STD_OUTPUT_HANDLE, saved);
    // At most 255 bytes come back, so this suits short messages only. Longer output would be cut
    // without notice.
    char bytes[256] = {};
    DWORD got = 0;
    // Writing moved the position of this same handle to the end, so without the rewind the read
    // would return nothing.
    SetFilePointer(capture, 0, nullptr, FILE_BEGIN);
    ReadFile(capture, bytes, sizeof bytes - 1, &got, nullptr);
    CloseHandle(capture);
    DeleteFileW(name);
    return std::string(bytes, got);
}

TEST_F(Tfile, UsersGrantWrittenOnceThenFound)
{
    make_dir("d\xc3\xa9j\xc3\xa0");
    make_file("d\xc3\xa9j\xc3\xa0\\\xc3\x9f.txt");
    std::string utf8 = at("d\xc3\xa9j\xc3\xa0\\\xc3\x9f.txt");
    counted_calls::reset();
    security_calls calls = counted_calls::make();
    // Nothing has been written since the reset, so a grant found later must come from the calls
    // below.
    ASSERT_EQ(users_full_control_entries(widen(utf8)), -1);

    std::string out = standard_output_of([&] {
        EXPECT_EQ(grant_users_full_access(text_view(utf8.c_str()), calls), users_full_access_bit);
    });
    // Written once, on the file named (the real call found it), for the group by its SID.
    EXPECT_EQ(counted_calls::set_named, 1);
    EXPECT_EQ(users_full_control_entries(widen(utf8)), 1);

    // On this second call the wrapped read returns the ACL recorded by the first, the entry is
    // found in it, and the function stops early. That is why both counters stay at 1.
    out += standard_output_of([&] {
        EXPECT_EQ(grant_users_full_access(text_view(utf8.c_str()), calls), users_full_access_bit);
    });
    EXPECT_EQ(counted_calls::set_named, 1) << "already granted: nothing written";
    EXPECT_EQ(counted_calls::set_entries, 1);
    EXPECT_EQ(users_full_control_entries(widen(utf8)), 1);
    EXPECT_EQ(out, "");

    // Through the object: op 1 with the bit, other bits not applied.
    tfile f(text_view(utf8.c_str()));
    // The grant bit takes the whole call: 0x8000 is passed along with it, but it is missing from
    // the answer and the file does not become read-only.
    EXPECT_EQ(f.getSetPermissionsAndFlags(permissions_set, users_full_access_bit | 0x8000, 0), users_full_access_bit);
    EXPECT_EQ(attributes("d\xc3\xa9j\xc3\xa0\\\xc3\x9f.txt") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(file("missing").getSetPermissionsAndFlags(permissions_set, users_full_access_bit, 0), 0u);
}

TEST_F(Tfile, UsersGrantFailuresPrintTheirLine)
{
    make_file("g");
    std::string path = at("g");
    counted_calls::reset();
    security_calls calls = counted_calls::make();
    // Fails the step that builds the ACL. One line is printed, and the writing step must not be
    // reached, so set_named stays 0.
    counted_calls::fail_set_entries = true;
    std::string out = standard_output_of([&] { EXPECT_EQ(grant_users_full_access(text_view(path.c_str()), calls), 0u); });
    EXPECT_EQ(out, "SetEntriesInAcl Error.\n");
    EXPECT_EQ(counted_calls::set_named, 0);

    counted_calls::reset();
    // Now the ACL is built but can't be written. The count would be 1, yet nothing is recorded,
    // since the wrapper stores an ACL only after a successful write.
    counted_calls::fail_set_named = true;
    out = standard_output_of([&] { EXPECT_EQ(grant_users_full_access(text_view(path.c_str()), calls), 0u); });
    EXPECT_EQ(out, "SetNamedSecuirtyInfo Error.\n");
    EXPECT_EQ(users_full_control_entries(widen(path)), -1);

    // A missing file fails quietly.
    counted_calls::reset();
    out = standard_output_of([&] { EXPECT_EQ(grant_users_full_access(text_view(at("none").c_str()), calls), 0u); });
    EXPECT_EQ(out, "");
    // The file is already missed when its security is read, so no ACL is built and no line is
    // printed.
    EXPECT_EQ(counted_calls::set_entries, 0);
}

// On Windows the stored entry carries the generic right mapped to the file's
// own rights (FILE_ALL_ACCESS), as GetExplicitEntriesFromAcl reports it;
// Wine keeps no entry, so the entry list is a stand-in here.
struct stored_users_entry {
    // The test sets both values before each call, and entries() turns them into the single entry
    // it reports.
    static inline ACCESS_MASK mask = 0;
    static inline ACCESS_MODE mode = GRANT_ACCESS;

    static DWORD entries(PACL, ULONG* count, PEXPLICIT_ACCESS_W* out)
    {
        BYTE sid[SECURITY_MAX_SID_SIZE];
        // Holds the buffer size on entry and the real SID length afterwards. Two sub-authorities
        // give 8 + 2 * 4 = 16 bytes, and the block below is sized by that.
        DWORD sid_size = sizeof sid;
        CreateWellKnownSid(WinBuiltinUsersSid, nullptr, sid, &sid_size);
        // Entry and SID lie in one block, because the caller frees the entry list with one
        // LocalFree and the SID must go with it.
        auto* block = static_cast<BYTE*>(LocalAlloc(LPTR, sizeof(EXPLICIT_ACCESS_W) + sid_size));
        auto* entry = reinterpret_cast<EXPLICIT_ACCESS_W*>(block);
        std::copy(sid, sid + sid_size, block + sizeof(EXPLICIT_ACCESS_W));
        entry->grfAccessPermissions = mask;
        entry->grfAccessMode = mode;
        entry->grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        entry->Trustee.TrusteeForm = TRUSTEE_IS_SID;
        entry->Trustee.TrusteeType = TRUSTEE_IS_ALIAS;
        // With TRUSTEE_IS_SID the name field holds a pointer to a SID, not text, hence the cast.
        entry->Trustee.ptstrName = reinterpret_cast<LPWSTR>(block + sizeof(EXPLICIT_ACCESS_W));
        *count = 1;
        *out = entry;
        return ERROR_SUCCESS;
    }
};

TEST_F(Tfile, UsersGrantFoundInEitherFormOfFullControl)
{
    make_file("held");
    std::string path = at("held");
    // An entry counts as held only if it grants full control in one of its two forms. Read and
    // write alone, full access without WRITE_DAC, or a deny entry all lead to a write. The return
    // value is the same bit either way, so only the set_named count tells the cases apart.
    const struct {
        ACCESS_MASK mask;
        ACCESS_MODE mode;
        bool written;
    } cases[] = {
        {FILE_ALL_ACCESS, GRANT_ACCESS, false},
        {GENERIC_ALL, GRANT_ACCESS, false},
        {FILE_GENERIC_READ | FILE_GENERIC_WRITE, GRANT_ACCESS, true},
        {FILE_ALL_ACCESS & ~WRITE_DAC, GRANT_ACCESS, true},
        {FILE_ALL_ACCESS, DENY_ACCESS, true},
    };
    for (const auto& c : cases) {
        counted_calls::reset();
        security_calls calls = counted_calls::make();
        // This replacement ignores the ACL it is given, so an ACL written to the file in one case
        // can't influence the next.
        calls.get_explicit_entries = stored_users_entry::entries;
        stored_users_entry::mask = c.mask;
        stored_users_entry::mode = c.mode;
        std::string out = standard_output_of(
            [&] { EXPECT_EQ(grant_users_full_access(text_view(path.c_str()), calls), users_full_access_bit); });
        EXPECT_EQ(counted_calls::set_named, c.written ? 1 : 0) << std::hex << c.mask << " mode " << c.mode;
        EXPECT_EQ(out, "");
    }
}

// ---- Volumes ----

TEST(VolumeText, GroupsPresentOrNot)
{
    // Names and space are two groups that can be present independently. Each absent group
    // disappears with its separator, and with both absent the text is empty but the call still
    // succeeds.
    struct text_case {
        bool names, space;
        const char* expected;
    };
    const text_case cases[] = {
        {true, true, "name=SYSTEM|filesystem=NTFS|total-bytes=120031539200|free-bytes=-5"},
        {true, false, "name=SYSTEM|filesystem=NTFS"},
        {false, true, "total-bytes=120031539200|free-bytes=-5"},
        {false, false, ""},
    };
    for (const text_case& c : cases) {
        volume_facts facts;
        facts.has_names = c.names;
        facts.name = text_view("SYSTEM");
        facts.file_system = text_view("NTFS");
        facts.has_space = c.space;
        facts.total_bytes = 120031539200LL;
        // A negative count must be printed with its sign, as -5, and not as a huge unsigned
        // number.
        facts.free_bytes = -5;
        tutf_buffer out;
        ASSERT_TRUE(append_volume_text(out, facts));
        EXPECT_STREQ(out.text(), c.expected);
    }
    // Each known drive type has one bit of its own. An unknown type and a path without a root both
    // give 0.
    const std::pair<UINT, int32_t> flags[] = {{DRIVE_REMOVABLE, 1}, {DRIVE_CDROM, 2}, {DRIVE_REMOTE, 4},
                                              {DRIVE_RAMDISK, 8},   {DRIVE_FIXED, 16}, {DRIVE_UNKNOWN, 0},
                                              {DRIVE_NO_ROOT_DIR, 0}};
    for (const auto& f : flags)
        EXPECT_EQ(volume_flags_of(f.first), f.second);
}

TEST(Volumes, TheDrivesOfThisSystem)
{
    tfile none(text_view(""));
    tutf_buffer roots;
    ASSERT_TRUE(none.listRoots(roots));
    tutf_buffer volumes;
    ASSERT_TRUE(none.listVolumes(volumes));
    EXPECT_STREQ(roots.text(), volumes.text());
    // Against the system's own list.
    wchar_t raw[512];
    DWORD n = GetLogicalDriveStringsW(512, raw);
    std::string expected;
    // The system's list is a row of zero-terminated strings. For "C:\" and "D:\" each step moves 3
    // + 1 characters, and the joined text is "C:\|D:\".
    for (const wchar_t* p = raw; p < raw + n && *p; p += wcslen(p) + 1)
        expected += (expected.empty() ? "" : "|") + file_test::narrow(p);
    EXPECT_EQ(roots.text(), expected);
    EXPECT_NE(expected.find("C:\\"), std::string::npos);

    tfile c(text_view("C:\\"));
    EXPECT_EQ(c.getVolumeFlags(), 16);
    tutf_buffer properties;
    ASSERT_TRUE(c.getVolumeProperties(properties));
    ULARGE_INTEGER total;
    // The total is read independently and compared. The free space changes while the system runs,
    // so the check below stops right after "free-bytes=".
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", nullptr, &total, nullptr));
    std::string text = properties.text();
    // rfind with start position 0 can match only at the very beginning, so this tests for a
    // prefix. It expects drive C to have no label and to use NTFS.
    EXPECT_EQ(text.rfind("name=|filesystem=NTFS|total-bytes=" + std::to_string(total.QuadPart) + "|free-bytes=", 0), 0u)
        << text;

    // A drive letter with no drive: no groups, no dialog.
    std::string missing;
    // Tries Y down to E, 21 letters, and takes the first that the system's list lacks. If all of
    // them are in use the assertion below stops the test.
    for (char letter = 'Y'; letter > 'D' && missing.empty(); --letter) {
        std::string root = std::string(1, letter) + ":\\";
        if (expected.find(root) == std::string::npos)
            missing = root;
    }
    ASSERT_FALSE(missing.empty());
    tfile absent(text_view(missing.c_str()));
    tutf_buffer empty;
    // An absent drive is not an error: the call succeeds with an empty text, as in the case
    // without groups above.
    EXPECT_TRUE(absent.getVolumeProperties(empty));
    EXPECT_STREQ(empty.text(), "");
    EXPECT_EQ(absent.getVolumeFlags(), 0);
    // The error mode belongs to the whole process. With this flag set, Windows returns an error to
    // the caller instead of opening a message box about a drive that is not ready.
    EXPECT_NE(GetErrorMode() & SEM_FAILCRITICALERRORS, 0u);
}

// ---- A path that is not ASCII ----

TEST_F(Tfile, NonAsciiPathThroughEveryOperation)
{
    // The literal is split because "e" is a hex digit: written in one piece, the escape would run
    // on and swallow it.
    const std::string dir_name = "donn\xc3\xa9" "es";
    const std::string name = dir_name + "\\\xc3\x9f.txt";
    tfile dir = file(dir_name);
    ASSERT_TRUE(dir.createDirectory());
    EXPECT_EQ(attributes(dir_name) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    tfile f = file(name);
    ASSERT_TRUE(f.createNewFile());
    EXPECT_TRUE(exists(name));
    EXPECT_EQ(f.getInfo(), 0x05);
    EXPECT_EQ(dir.getInfo(text_view("\xc3\x9f.txt")), 0x05);
    EXPECT_EQ(f.fileLength(), 0);

    date_time_record set = {2021, 2, 3, 4, 0, 0, 0, 3};
    EXPECT_TRUE(f.getSetModified(set, false));
    date_time_record got;
    ASSERT_TRUE(f.getSetModified(got, true));
    EXPECT_EQ(got.year, 2021);
    EXPECT_EQ(got.day, 3);

    // Hidden is set and then cleared again. The second answer is 0 because the bit asked about is
    // now off.
    EXPECT_EQ(f.getSetPermissionsAndFlags(permissions_set, 0x1000, 0), 0x1000u);
    EXPECT_EQ(attributes(name) & FILE_ATTRIBUTE_HIDDEN, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(f.getSetPermissionsAndFlags(permissions_set, 0, 0x1000), 0u);
    EXPECT_EQ(f.getSetPermissionsAndFlags(permissions_set, users_full_access_bit, 0), users_full_access_bit);

    terror* error = nullptr;
    tref_ptr<FileRandomStream> out(f.openOutputStream(false, &error));
    ASSERT_TRUE(out);
    write_text(out.get(), "caf\xc3\xa9");
    out->close();
    out.reset(f.openOutputStream(true, &error));
    ASSERT_TRUE(out);
    write_text(out.get(), "!");
    out->close();
    tref_ptr<FileRandomStream> in(f.openInputStream(&error));
    ASSERT_TRUE(in);
    EXPECT_EQ(read_all(in.get()), "caf\xc3\xa9!");
    in->close();
    in.reset(f.openRandomStream("rw", &error));
    ASSERT_TRUE(in);
    // The text has 6 bytes but 5 characters, since the accented letter takes two bytes in UTF-8.
    // Lengths here count bytes.
    EXPECT_EQ(in->length(), 6);
    in->close();
    EXPECT_EQ(f.fileLength(), 6);

    int32_t count = 0;
    // The name must come back in the same UTF-8 form in which it was given, after a round trip
    // through the UTF-16 names of Windows.
    tfile_entry** entries = dir.listFiles(text_view("*.txt"), 0, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(entries[0]->size, 6);
    EXPECT_STREQ(entries[0]->text(), "\xc3\x9f.txt");
    free_file_list(entries, count);

    const std::string moved = dir_name + "\\\xc3\xbc.txt";
    EXPECT_TRUE(f.renameTo(file(moved)));
    EXPECT_FALSE(exists(name));
    EXPECT_TRUE(exists(moved));
    // The renamed file is still inside, so the directory can go only after that file has been
    // deleted.
    EXPECT_FALSE(dir.deleteFile()) << "not empty";
    EXPECT_TRUE(file(moved).deleteFile());
    EXPECT_FALSE(exists(moved));
    EXPECT_TRUE(dir.deleteFile());
    EXPECT_FALSE(exists(dir_name));
}

TEST(TfileUnsupported, LinksAndOwners)
{
    // None of these operations is supported here: each must return false and leave the output
    // buffer empty, so a caller can't mistake leftover text for an answer.
    tfile f(text_view("C:\\windows"));
    tutf_buffer out;
    EXPECT_FALSE(f.getLinkTarget(out));
    EXPECT_FALSE(f.createSymbolicLink(text_view("C:\\x")));
    EXPECT_FALSE(f.getOwnerOrGroup(out, false));
    EXPECT_FALSE(f.getOwnerOrGroup(out, true));
    EXPECT_FALSE(f.chown(text_view("a"), text_view("b")));
    EXPECT_STREQ(out.text(), "");
    EXPECT_EQ(f.getInfo() & info_symbolic_link, 0);
}

} // namespace
