// Device times in a zone with summer time (the test runs with
// TZ=Europe/Paris): a time of either half of the year keeps its instant.
#include <gtest/gtest.h>

#include "core/tests/java_file_time.h"
#include "rapi/device_logic.h"

TEST(DeviceTimeZone, SummerAndWinterTimesKeepTheirInstant)
{
    TIME_ZONE_INFORMATION tz;
    GetTimeZoneInformation(&tz);
    ASSERT_EQ(-60, tz.Bias) << "the test needs TZ=Europe/Paris";
    // 2024-07-14 10:00 UTC (summer) and 2024-01-14 10:00 UTC (winter): one of
    // them is in the other half of the year than today, whenever this runs.
    for (int64_t millis : {1720951200000LL, 1705226400000LL}) {
        FILETIME ft = filetime_of_millis(millis);
        EXPECT_EQ(millis, device_time_millis(ft)) << millis;
        FILETIME back = {};
        ASSERT_TRUE(device_filetime_of_millis(millis, back));
        EXPECT_EQ(ft.dwLowDateTime, back.dwLowDateTime) << millis;
        EXPECT_EQ(ft.dwHighDateTime, back.dwHighDateTime) << millis;
    }
}
