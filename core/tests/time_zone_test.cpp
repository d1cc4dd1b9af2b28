// Local time conversions in a zone one hour east of UTC (the test runs with
// TZ=Europe/Paris, which Wine maps to the process's time zone).
#include <gtest/gtest.h>

#include <windows.h>

#include "core/ttime.h"

TEST(TimeZone, EpochOneHourEastOfUtc)
{
    TIME_ZONE_INFORMATION tz;
    GetTimeZoneInformation(&tz);
    ASSERT_EQ(-60, tz.Bias) << "the test needs TZ=Europe/Paris";
    date_time_record r;
    ASSERT_TRUE(from_millis(0, r));
    EXPECT_EQ(1970, r.year);
    EXPECT_EQ(1, r.month);
    EXPECT_EQ(1, r.day);
    EXPECT_EQ(1, r.hour);
    EXPECT_EQ(0, r.minute);
    EXPECT_EQ(0, r.second);
    EXPECT_EQ(0, r.millisecond);
    EXPECT_EQ(4, r.day_of_week);
    EXPECT_EQ(0, to_millis(r));
}

TEST(TimeZone, SummerTimeIsTwoHoursEast)
{
    const date_time_record r = {2024, 7, 14, 12, 0, 0, 0, 7};
    // 2024-07-14 12:00 in Paris is 10:00 UTC, whatever the season of the test run.
    EXPECT_EQ(1720951200000LL, to_millis(r));
    date_time_record back;
    ASSERT_TRUE(from_millis(1720951200000LL, back));
    EXPECT_EQ(12, back.hour);
    EXPECT_EQ(7, back.day_of_week);
    // And a winter date one hour east.
    ASSERT_TRUE(from_millis(1736942400000LL, back)); // 2025-01-15 12:00 UTC
    EXPECT_EQ(13, back.hour);
    EXPECT_EQ(3, back.day_of_week);
}

TEST(TimeZone, RulesReadOnceConvertAsEachConversionReadingThem)
{
    // UTC times around both 2024 changes of Paris's summer time, and far
    // from today: the rules a listing reads once give every date its own offset.
    struct utc_case {
        SYSTEMTIME utc;
        int32_t local_hour, local_minute;
    } cases[] = {
        {{2024, 3, 0, 31, 0, 59, 59, 999}, 1, 59},  // last winter instant: UTC+1
        {{2024, 3, 0, 31, 1, 0, 0, 0}, 3, 0},       // the jump: UTC+2
        {{2024, 10, 0, 27, 0, 59, 59, 999}, 2, 59}, // last summer instant
        {{2024, 10, 0, 27, 1, 0, 0, 0}, 2, 0},      // back to UTC+1
        {{1970, 1, 0, 1, 0, 0, 0, 0}, 1, 0},
        {{2100, 7, 0, 1, 12, 30, 0, 0}, 14, 30},
        {{1601, 1, 0, 2, 0, 0, 0, 0}, 1, 0},
    };
    const local_zone zone;
    ASSERT_TRUE(zone.valid);
    for (const utc_case& c : cases) {
        FILETIME time;
        ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &time)) << c.utc.wYear;
        date_time_record each, once;
        ASSERT_TRUE(file_time_to_record(time, each)) << c.utc.wYear;
        ASSERT_TRUE(file_time_to_record(time, once, &zone)) << c.utc.wYear;
        EXPECT_EQ(c.local_hour, once.hour) << c.utc.wYear << "-" << c.utc.wMonth << " " << c.utc.wHour;
        EXPECT_EQ(c.local_minute, once.minute) << c.utc.wYear << "-" << c.utc.wMonth << " " << c.utc.wHour;
        const int32_t a[] = {each.year, each.month, each.day, each.hour, each.minute, each.second, each.millisecond,
                             each.day_of_week};
        const int32_t b[] = {once.year, once.month, once.day, once.hour, once.minute, once.second, once.millisecond,
                             once.day_of_week};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(a[i], b[i]) << "field " << i << " of " << c.utc.wYear << "-" << c.utc.wMonth;
    }
}
