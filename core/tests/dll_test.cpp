// The core's process-wide state inside java_nuv64.dll: made on load,
// destroyed on unload, made afresh on the next load.
#include <gtest/gtest.h>

#include <windows.h>

TEST(CoreDll, LoadsUnloadsAndLoadsAgain)
{
    using test_dll = int(__stdcall*)(void*, void*);
    for (int i = 0; i < 3; ++i) {
        HMODULE dll = LoadLibraryA(NUV_DLL_PATH);
        ASSERT_NE(nullptr, dll) << "error " << GetLastError() << " loading " << NUV_DLL_PATH;
        auto f = reinterpret_cast<test_dll>(reinterpret_cast<void*>(GetProcAddress(dll, "Java_nuv_sys_Vm_testDll")));
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(139, f(nullptr, nullptr));
        ASSERT_TRUE(FreeLibrary(dll));
        EXPECT_EQ(nullptr, GetModuleHandleA("java_nuv64.dll")) << "still loaded after round " << i;
    }
}
