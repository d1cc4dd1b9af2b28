// The rig itself: a 32-bit test program runs in the same Wine prefix.
#include <gtest/gtest.h>
#include <windows.h>

TEST(Rig32, RunsAsThirtyTwoBitProgram)
{
    EXPECT_EQ(4u, sizeof(void*));
    BOOL wow64 = FALSE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_TRUE(wow64);
}
