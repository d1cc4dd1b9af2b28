// The rig itself: a 64-bit test program runs under Wine and sees Windows.
#include <gtest/gtest.h>
#include <windows.h>

TEST(Rig, RunsAsWindowsProgram)
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(VER_PLATFORM_WIN32_NT, static_cast<int>(info.dwPlatformId));
    EXPECT_EQ(8u, sizeof(void*));
}
