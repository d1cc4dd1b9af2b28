// Local file times in a zone with summer time (the test runs with
// TZ=Europe/Paris): a file's time of either half of the year reads and
// writes with the offset of its own date, whatever the season of the run.
#include <gtest/gtest.h>

#include <windows.h>

#include "core/tests/java_file_time.h"
#include "core/ttime.h"
#include "files/file_listing.h"
#include "files/tests/file_test_dir.h"
#include "files/tfile.h"

namespace {

using file_test::widen;

class FileTimeZone : public file_test::scratch_dir {
protected:
    void SetUp() override
    {
        TIME_ZONE_INFORMATION tz;
        GetTimeZoneInformation(&tz);
        ASSERT_EQ(-60, tz.Bias) << "the test needs TZ=Europe/Paris";
        scratch_dir::SetUp();
    }
    void set_written(const std::string& name, const FILETIME& ft)
    {
        HANDLE h = CreateFileW(widen(at(name)).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
        EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
        CloseHandle(h);
    }
    FILETIME written(const std::string& name)
    {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        EXPECT_TRUE(GetFileAttributesExW(widen(at(name)).c_str(), GetFileExInfoStandard, &data));
        return data.ftLastWriteTime;
    }
};

struct season_case {
    const char* what;
    int64_t utc_millis; // the 14th, 10:00 UTC
    int32_t month;
    int32_t local_hour;
};

TEST_F(FileTimeZone, ModifiedTimesUseTheOffsetOfTheirDate)
{
    // Both Sundays; one of them is in the other half of the year than today.
    const season_case cases[] = {
        {"summer, two hours east", 1720951200000LL, 7, 12},
        {"winter, one hour east", 1705226400000LL, 1, 11},
    };
    make_file("t");
    tfile f(text_view(at("t").c_str()));
    for (const season_case& c : cases) {
        const FILETIME ft = filetime_of_millis(c.utc_millis);
        set_written("t", ft);

        date_time_record got;
        ASSERT_TRUE(f.getSetModified(got, true)) << c.what;
        EXPECT_EQ(got.year, 2024) << c.what;
        EXPECT_EQ(got.month, c.month) << c.what;
        EXPECT_EQ(got.day, 14) << c.what;
        EXPECT_EQ(got.hour, c.local_hour) << c.what;
        EXPECT_EQ(got.minute, 0) << c.what;
        EXPECT_EQ(got.day_of_week, 7) << c.what;
        // The same local time as the Java time of that instant.
        EXPECT_EQ(to_millis(got), c.utc_millis) << c.what;

        tfile directory(text_view(root.c_str()));
        int32_t count = 0;
        tfile_entry** entries = directory.listFiles(text_view("*"), 0, &count);
        ASSERT_EQ(count, 1) << c.what;
        EXPECT_EQ(entries[0]->modified.month, c.month) << c.what;
        EXPECT_EQ(entries[0]->modified.hour, c.local_hour) << c.what;
        free_file_list(entries, count);

        // Setting that local time writes the same instant.
        set_written("t", filetime_of_millis(0));
        date_time_record local = {2024, c.month, 14, c.local_hour, 0, 0, 0, 7};
        ASSERT_TRUE(f.getSetModified(local, false)) << c.what;
        const FILETIME back = written("t");
        EXPECT_EQ(back.dwHighDateTime, ft.dwHighDateTime) << c.what;
        EXPECT_EQ(back.dwLowDateTime, ft.dwLowDateTime) << c.what;
    }
}

} // namespace
