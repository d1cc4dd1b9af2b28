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
