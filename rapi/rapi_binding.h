// The device link: rapi.dll, loaded on first use and never unloaded, its
// entry points in one process-wide table, and the connection attempt that
// runs on a thread of its own because CeRapiInit can block while no device
// answers.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "core/mthread.h"
#include "core/terror.h"
#include "rapi/rapi_entries.h"

// One pointer per entry, named as the entry.
struct rapi_function_table {
#define NUV_RAPI_MEMBER(name, result, parameters) name##_fn name;
    NUV_RAPI_ENTRIES(NUV_RAPI_MEMBER)
#undef NUV_RAPI_MEMBER
};

// Written once by loadRapiLibrary before rapiLoaded becomes true; read only
// after rapiLoaded has been seen true.
extern rapi_function_table rapiFunctions;
// Stored with release, read with acquire (the default loads): true once
// rapi.dll is loaded with every entry found. Never goes back to false.
extern std::atomic<bool> rapiLoaded;

// True when rapi.dll is loaded and the table filled. One thread loads at a
// time (a one-time initialisation); a failed load (no library, or one that
// lacks an entry) leaves rapiLoaded false and is retried by the next call.
// rapi.dll is looked for in the application's folder, the system folder and
// the folders added with AddDllDirectory, never in the current folder or
// along PATH (load_system_library).
bool loadRapiLibrary();

// The outcome codes of one connection attempt.
enum : int32_t {
    rapi_result_pending = 1000,
    rapi_result_no_library = -1,
    rapi_result_init_failed = -2,
    rapi_result_connected = 0,
};

// One connection attempt on its own thread: loads the library, calls
// CeRapiInit, stores the outcome. The thread holds its own reference, so the
// object outlives a caller that stopped waiting.
class rapiInit : public mThread {
public:
    void run() override;

    std::atomic<bool> connected{false};
    std::atomic<int32_t> result{rapi_result_pending};
};

extern const char rapi_message_no_library[];
extern const char rapi_message_init_failed[];
extern const char rapi_message_timed_out[];

// Opens the device connection, waiting at most timeout_ms (negative: no
// limit of its own, 0: not at all). On false the holder's lastError is one
// of the three messages above.
bool rapiConnect(int64_t timeout_ms, terrorable& holder);

// The message for an attempt's outcome: null for success.
const char* rapi_connect_message(int32_t result);
