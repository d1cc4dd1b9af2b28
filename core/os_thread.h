// Creation of the OS threads the library runs its own work on.
#pragma once
#include <cstdint>
#include <windows.h>

class mThread;

// What a thread blocks on: an auto-reset event and the critical section that
// guards the state the event announces.
struct wait_block {
    HANDLE event = nullptr;
    CRITICAL_SECTION lock;
};

// One per live library thread, in the thread registry (guarded by the
// thread registry lock). Records are recycled, never freed while loaded.
struct thread_record {
    HANDLE handle = nullptr;
    DWORD thread_id = 0;
    mThread* thread = nullptr;
    thread_record* next = nullptr;
    wait_block wait;
};

// How a thread is made: priority (0 leaves the default), stack size in KiB
// (0 is the default) and the Windows error of a failed creation.
struct thread_parameters {
    int32_t priority = 0;
    int32_t stack_kib = 0;
    int32_t error = 0;
};

// The defaults every mThread copies at construction: all 0.
const thread_parameters& default_thread_parameters();

using thread_body = void (*)(void* argument);

// Starts body(argument) on a new thread. With a record, the thread's handle
// and id are stored in it; without, the handle is closed at once. While the
// thread runs it keeps the module that holds this code loaded, so an unload
// can never pull the code from under it. On failure the Windows error goes
// into parameters->error (when given) and false is returned.
bool create_os_thread(thread_record* record, thread_body body, void* argument,
                      thread_parameters* parameters);

// The same in two steps, for callers that hold a lock: pinning the module
// takes the loader lock, so it comes first, outside any lock of the library.
// create_pinned_os_thread hands the pin to the new thread; on failure the
// caller keeps it and unpins it after leaving its lock.
HMODULE pin_code_module();
void unpin_code_module(HMODULE module);
bool create_pinned_os_thread(HMODULE module, thread_record* record, thread_body body, void* argument,
                             thread_parameters* parameters);
