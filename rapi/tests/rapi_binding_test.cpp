// The binding in-process: where rapi.dll is taken from, a library that
// lacks entries, and connection attempts against the emulated device.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rapi/rapi_binding.h"
#include "rapi/tests/device_sandbox.h"

namespace {

// The pointer returned belongs to the text inside holder, so it may be used only while holder
// lives and keeps that error. No error, or an error without text, gives "", which lets a success
// be compared as a string too.
const char* message(terrorable& holder)
{
    return holder.lastError && holder.lastError->text ? holder.lastError->text->utf8_text() : "";
}

TEST(RapiBinding, LoadsOnlyAWholeLibraryFromTheSafeSearch)
{
    // Has to come before any directory is added: the first expectation is that the search finds no
    // library at all.
    EXPECT_FALSE(loadRapiLibrary());
    EXPECT_FALSE(rapiLoaded);

    // The cookie is kept so that this directory can be taken off again. With both directories
    // added, the system does not promise which one is searched first, and the whole library might
    // not be the one found below.
    DLL_DIRECTORY_COOKIE partial = AddDllDirectory(windows_path(NUV_RAPI_PARTIAL_DIR).c_str());
    ASSERT_TRUE(partial);
    // Shows that the partial library can be found and loaded, so the refusal that follows comes
    // from its missing entries. This reference must be freed first, or the GetModuleHandleA check
    // would see the module held by the test itself.
    HMODULE found = LoadLibraryExA("rapi.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    ASSERT_TRUE(found) << "the partial library is on the search path";
    FreeLibrary(found);
    EXPECT_FALSE(loadRapiLibrary()) << "a library without every entry";
    EXPECT_FALSE(rapiLoaded);
    EXPECT_EQ(nullptr, GetModuleHandleA("rapi.dll")) << "and it is not kept";
    RemoveDllDirectory(partial);

    ASSERT_TRUE(AddDllDirectory(windows_path(NUV_RAPI_DEVICE_DIR).c_str()));
    EXPECT_TRUE(loadRapiLibrary());
    EXPECT_TRUE(rapiLoaded);
    // Reading the table as an array works only while its members are all function pointers. The
    // count of 36 makes a changed table fail here until the number is updated.
    const FARPROC* entries = reinterpret_cast<const FARPROC*>(&rapiFunctions);
    for (size_t i = 0; i < sizeof rapiFunctions / sizeof(FARPROC); ++i)
        EXPECT_NE(nullptr, entries[i]) << "entry " << i;
    EXPECT_EQ(36u, sizeof rapiFunctions / sizeof(FARPROC));
    EXPECT_TRUE(loadRapiLibrary());
}

TEST(RapiBinding, ConnectionAttempts)
{
    ASSERT_TRUE(AddDllDirectory(windows_path(NUV_RAPI_DEVICE_DIR).c_str()));
    device_sandbox device(L"nuv-rapi-binding-test-");
    // A null message means that the attempt must connect. With a delay of 800 ms a timeout of 100
    // gives up, while -1 sits out a delay of 300 ms and connects.
    struct {
        const char* control;
        int64_t timeout;
        const char* message;
    } cases[] = {
        {"", 5000, nullptr},
        {"", -1, nullptr},
        {"init_result=0x8007000E\n", 5000, rapi_message_init_failed},
        {"docked=0\n", -1, rapi_message_init_failed},
        {"init_delay_ms=800\n", 0, rapi_message_timed_out},
        {"init_delay_ms=800\n", 100, rapi_message_timed_out},
        {"init_delay_ms=300\n", -1, nullptr},
    };
    for (auto& c : cases) {
        device.control(c.control);
        terrorable holder;
        bool connected = rapiConnect(c.timeout, holder);
        EXPECT_EQ(c.message == nullptr, connected) << c.control << " " << c.timeout;
        EXPECT_STREQ(c.message ? c.message : "", message(holder)) << c.control << " " << c.timeout;
    }
    // The attempts that timed out end on their own threads.
    Sleep(1200);
    EXPECT_STREQ(rapi_message_no_library, rapi_connect_message(rapi_result_no_library));
    EXPECT_STREQ(rapi_message_timed_out, rapi_connect_message(rapi_result_pending));
}

TEST(RapiBinding, ConcurrentAttemptsEachEndWithTheirOwnOutcome)
{
    ASSERT_TRUE(AddDllDirectory(windows_path(NUV_RAPI_DEVICE_DIR).c_str()));
    device_sandbox device(L"nuv-rapi-binding-test-");
    device.control("init_delay_ms=200\n");
    struct attempt {
        int64_t timeout = 0;
        bool connected = false;
        std::string message;
    } attempts[6];
    // Against the delay of 200 ms, -1 and 5000 must connect, while 0 and 20 must time out.
    const int64_t timeouts[] = {-1, 5000, 0, 20, -1, 0};
    for (int i = 0; i < 6; ++i)
        attempts[i].timeout = timeouts[i];
    std::vector<HANDLE> threads;
    for (attempt& a : attempts)
        threads.push_back(CreateThread(
            nullptr, 0,
            [](void* p) -> DWORD {
                auto* a = static_cast<attempt*>(p);
                terrorable holder;
                a->connected = rapiConnect(a->timeout, holder);
                // Copied into a std::string because holder, and the text with it, ends with this
                // function.
                a->message = message(holder);
                return 0;
            },
            &a, 0, nullptr));
    for (HANDLE t : threads) {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 20000));
        CloseHandle(t);
    }
    for (const attempt& a : attempts) {
        bool waits = a.timeout < 0 || a.timeout > 1000;
        EXPECT_EQ(waits, a.connected) << a.timeout;
        EXPECT_EQ(waits ? "" : rapi_message_timed_out, a.message) << a.timeout;
    }
    // Attempts that timed out may still be waiting for their delay; the sandbox is removed only
    // after this pause.
    Sleep(500);
}

} // namespace
