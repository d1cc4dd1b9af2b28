// Clocks and the local date-time conversions.
#include <gtest/gtest.h>

#include <ctime>

#include <windows.h>

#include "core/ttime.h"

namespace {
int64_t fake_now_value = 0;
int64_t fake_now() { return fake_now_value; }
} // namespace

TEST(Time, CurrentTimeIsUnixTime)
{
    int64_t ms = current_time_millis();
    int64_t unix_ms = static_cast<int64_t>(std::time(nullptr)) * 1000;
    EXPECT_LT(std::llabs(ms - unix_ms), 5000);
}

TEST(Time, TickMillisStartsAtZeroAndIncreases)
{
    int64_t first = tick_millis();
    EXPECT_GE(first, 0);
    // Wine's tick count is updated by its server, late on a loaded machine:
    // it must move on and never go back, not keep to the sleep exactly.
    int64_t later = first;
    for (int i = 0; i < 100 && later - first < 40; ++i) {
        Sleep(50);
        int64_t now = tick_millis();
        EXPECT_GE(now, later);
        later = now;
    }
    EXPECT_GE(later - first, 40);
}

TEST(Time, TickClockAcrossAWrapAround)
{
    tick_clock c;
    fake_now_value = 1000000;
    EXPECT_EQ(0, advance_tick_clock(c, 0xFFFFFF00u, fake_now));
    EXPECT_EQ(0xF0, advance_tick_clock(c, 0xFFFFFFF0u, fake_now));
    // GetTickCount wrapped: the elapsed time comes from the wall clock.
    fake_now_value = 1000300;
    EXPECT_EQ(300, advance_tick_clock(c, 0x10u, fake_now));
    EXPECT_EQ(310, advance_tick_clock(c, 0x1Au, fake_now));
}

TEST(Time, LocalRecordRoundTrips)
{
    for (int64_t ms : {int64_t(0), int64_t(951782400123), int64_t(1798761599999), int64_t(-86400000)}) {
        date_time_record r;
        ASSERT_TRUE(from_millis(ms, r)) << ms;
        EXPECT_GE(r.day_of_week, 1);
        EXPECT_LE(r.day_of_week, 7);
        EXPECT_EQ(ms, to_millis(r)) << ms;
    }
}

TEST(Time, EpochInTheLocalZone)
{
    TIME_ZONE_INFORMATION tz;
    GetTimeZoneInformation(&tz);
    date_time_record r;
    ASSERT_TRUE(from_millis(0, r));
    // 1970-01-01 was a Thursday; zones east of UTC see the same day.
    int64_t local_minutes = -static_cast<int64_t>(tz.Bias);
    if (local_minutes >= 0) {
        EXPECT_EQ(1970, r.year);
        EXPECT_EQ(1, r.month);
        EXPECT_EQ(1, r.day);
        EXPECT_EQ(4, r.day_of_week);
        EXPECT_EQ(local_minutes, r.hour * 60 + r.minute);
        EXPECT_EQ(0, r.millisecond);
    }
}

TEST(Time, SundayIsSeven)
{
    date_time_record r;
    ASSERT_TRUE(from_millis(3 * 86400000LL + 12 * 3600000LL, r)); // Sunday 1970-01-04, noon UTC
    EXPECT_EQ(7, r.day_of_week);
}

TEST(Time, InvalidRecordOrTimeLeavesThingsAlone)
{
    date_time_record bad;
    bad.year = 2020;
    bad.month = 13;
    bad.day = 1;
    EXPECT_EQ(INT64_MIN, to_millis(bad));
    date_time_record r;
    r.year = 42;
    EXPECT_FALSE(from_millis(INT64_MIN / 2, r));
    EXPECT_EQ(42, r.year);
}

// Fields a WORD cannot hold fail instead of wrapping into a valid date:
// year 67636 would be 2100, month 65537 January, hour 65536 midnight.
TEST(Time, OutOfRangeFieldsFail)
{
    struct {
        const char* what;
        date_time_record r;
    } cases[] = {
        {"year 67636", {67636, 1, 1, 0, 0, 0, 0, 5}},
        {"year -63536", {-63536, 1, 1, 0, 0, 0, 0, 6}},
        {"month 65537", {2020, 65537, 1, 0, 0, 0, 0, 0}},
        {"month -65535", {2020, -65535, 1, 0, 0, 0, 0, 0}},
        {"day 65537", {2020, 1, 65537, 0, 0, 0, 0, 0}},
        {"hour 65536", {2020, 1, 1, 65536, 0, 0, 0, 0}},
        {"minute 65536", {2020, 1, 1, 0, 65536, 0, 0, 0}},
        {"second 65536", {2020, 1, 1, 0, 0, 65536, 0, 0}},
        {"millisecond 65536", {2020, 1, 1, 0, 0, 0, 65536, 0}},
    };
    for (auto& c : cases)
        EXPECT_EQ(INT64_MIN, to_millis(c.r)) << c.what;
    // The day of week takes no part: any value gives the same time.
    date_time_record a{2020, 6, 15, 12, 0, 0, 0, 1};
    date_time_record b = a;
    b.day_of_week = 65537;
    EXPECT_NE(INT64_MIN, to_millis(a));
    EXPECT_EQ(to_millis(a), to_millis(b));
}

TEST(Time, MillisBeyondTheFileTimeRangeFail)
{
    for (int64_t ms : {INT64_MAX, INT64_MAX - 1000, INT64_MIN, int64_t(-11644473600001), int64_t(922337203685477)}) {
        date_time_record r;
        r.year = 42;
        EXPECT_FALSE(from_millis(ms, r)) << ms;
        EXPECT_EQ(42, r.year) << ms;
    }
}

TEST(FileTimes, UnconvertibleTimesLeaveTheRecord)
{
    date_time_record record;
    record.year = 1999;
    FILETIME beyond = {0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_FALSE(file_time_to_record(beyond, record));
    EXPECT_EQ(record.year, 1999);
    FILETIME time;
    const date_time_record bad[] = {
        {2020, 0, 1, 0, 0, 0, 0, 1}, {2020, 1, 32, 0, 0, 0, 0, 1}, {2020, 1, 1, 24, 0, 0, 0, 1},
        {2020, 1, 1, 0, 0, 0, 1000, 1}, {1600, 1, 1, 0, 0, 0, 0, 1}, {67555, 1, 1, 0, 0, 0, 0, 1},
        {2021, 2, 30, 0, 0, 0, 0, 1},
    };
    for (const date_time_record& r : bad)
        EXPECT_FALSE(record_to_file_time(r, time)) << r.year << "-" << r.month << "-" << r.day;
    const date_time_record good = {2020, 2, 29, 23, 59, 59, 999, 6};
    ASSERT_TRUE(record_to_file_time(good, time));
    date_time_record back;
    ASSERT_TRUE(file_time_to_record(time, back));
    EXPECT_EQ(back.year, 2020);
    EXPECT_EQ(back.day, 29);
    EXPECT_EQ(back.millisecond, 999);
    EXPECT_EQ(back.day_of_week, 6) << "29 February 2020 was a Saturday";
}

TEST(Time, DayOfWeekBetweenRecordAndSystemTime)
{
    // Sunday is 7 in a record and 0 in a SYSTEMTIME; a day of week the
    // conversions ignore anyway never makes a record fail.
    const std::pair<int32_t, WORD> to_system[] = {{1, 1}, {6, 6}, {7, 0}, {0, 0}, {8, 0}, {-1, 0}, {65537, 0}};
    for (const auto& c : to_system) {
        date_time_record r{2020, 6, 15, 12, 0, 0, 0, c.first};
        SYSTEMTIME st;
        ASSERT_TRUE(record_to_system_time(r, st)) << c.first;
        EXPECT_EQ(st.wDayOfWeek, c.second) << c.first;
        EXPECT_EQ(st.wYear, 2020);
        EXPECT_EQ(st.wDay, 15);
    }
    SYSTEMTIME sunday = {2020, 6, 0, 14, 9, 30, 15, 250};
    date_time_record back;
    system_time_to_record(sunday, back);
    EXPECT_EQ(back.day_of_week, 7);
    EXPECT_EQ(back.hour, 9);
    EXPECT_EQ(back.millisecond, 250);
    sunday.wDayOfWeek = 1;
    system_time_to_record(sunday, back);
    EXPECT_EQ(back.day_of_week, 1);
}
