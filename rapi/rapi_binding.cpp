#include "rapi/rapi_binding.h"

#include <new>

#include "core/system_library.h"

rapi_function_table rapiFunctions;
std::atomic<bool> rapiLoaded{false};

const char rapi_message_no_library[] = "RAPI dynamic linked/shared library not found.";
const char rapi_message_init_failed[] = "CeRapiInit() failed - ActiveSync/SyncCE may not be connected.";
const char rapi_message_timed_out[] =
    "RAPI initialization timed out - ActiveSync/SyncCE may not be connected.";

namespace {

// The table's entries in lookup order, with where each one goes.
struct rapi_entry {
    const char* name;
    FARPROC* slot;
};

#define NUV_RAPI_SLOT(name, result, parameters) {#name, reinterpret_cast<FARPROC*>(&table.name)},

// Looks every entry up into table; false when one is missing.
bool look_up_entries(HMODULE module, rapi_function_table& table)
{
    const rapi_entry entries[] = {NUV_RAPI_ENTRIES(NUV_RAPI_SLOT)};
    bool complete = true;
    for (const rapi_entry& entry : entries) {
        *entry.slot = GetProcAddress(module, entry.name);
        if (!*entry.slot)
            complete = false;
    }
    return complete;
}

#undef NUV_RAPI_SLOT

INIT_ONCE rapi_load_once = INIT_ONCE_STATIC_INIT;

// Runs once at a time; a failure leaves the one-time state open, so the
// next call tries again. A library once loaded is never freed.
BOOL CALLBACK load_rapi_once(PINIT_ONCE, PVOID, PVOID*)
{
    // Not the plain search: without device software installed, a rapi.dll in
    // the current folder or along PATH would be loaded and run.
    HMODULE module = load_system_library("rapi.dll");
    if (!module)
        return FALSE;
    if (!look_up_entries(module, rapiFunctions)) {
        // A call through a missing entry must never be made: such a library
        // counts as none.
        DWORD error = GetLastError();
        FreeLibrary(module);
        SetLastError(error);
        return FALSE;
    }
    rapiLoaded.store(true, std::memory_order_release);
    return TRUE;
}

} // namespace

bool loadRapiLibrary()
{
    if (rapiLoaded.load(std::memory_order_acquire))
        return true;
    return InitOnceExecuteOnce(&rapi_load_once, load_rapi_once, nullptr, nullptr) &&
           rapiLoaded.load(std::memory_order_acquire);
}

void rapiInit::run()
{
    int32_t outcome = rapi_result_no_library;
    if (loadRapiLibrary())
        outcome = rapiFunctions.CeRapiInit() == S_OK ? rapi_result_connected : rapi_result_init_failed;
    result.store(outcome);
    connected.store(outcome == rapi_result_connected);
}

const char* rapi_connect_message(int32_t result)
{
    switch (result) {
    case rapi_result_connected: return nullptr;
    case rapi_result_no_library: return rapi_message_no_library;
    case rapi_result_init_failed: return rapi_message_init_failed;
    default: return rapi_message_timed_out;
    }
}

bool rapiConnect(int64_t timeout_ms, terrorable& holder)
{
    rapiInit* attempt = new (std::nothrow) rapiInit;
    int32_t outcome = rapi_result_pending;
    bool connected = false;
    if (attempt) {
        // A failed start sets the finish flag too, so the wait below ends.
        attempt->start(false);
        attempt->finish_monitor.enter();
        if (!attempt->finish_monitor.flag())
            attempt->finish_monitor.wait(timeout_ms);
        attempt->finish_monitor.exit();
        outcome = attempt->result.load();
        connected = attempt->connected.load();
        release(attempt);
    }
    if (connected)
        return true;
    set_error(&holder, new (std::nothrow) terror(text_view(rapi_connect_message(outcome))));
    return false;
}
