/*
 * Creates OS threads that keep the module with their code loaded while they run. The body, its
 * argument and the module pin travel in a heap block, which the new thread copies and frees before
 * calling the body. A failed creation leaves the pin with the caller.
 */
#include "core/os_thread.h"

#include <new>

namespace {

struct start_block {
    thread_body body;
    void* argument;
    HMODULE module;
};

DWORD WINAPI start_routine(void* p)
{
    // Copied and freed first, because FreeLibraryAndExitThread does not return.
    start_block block = *static_cast<start_block*>(p);
    delete static_cast<start_block*>(p);
    block.body(block.argument);
    // Dropping the pin and ending the thread is one system call, so no code of this module runs
    // after it may be unloaded.
    if (block.module)
        FreeLibraryAndExitThread(block.module, 0);
    return 0;
}

} // namespace

// A counted reference to the module holding this code.
HMODULE pin_code_module()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&start_routine), &module))
        return nullptr;
    return module;
}

void unpin_code_module(HMODULE module)
{
    if (module)
        FreeLibrary(module);
}

const thread_parameters& default_thread_parameters()
{
    static const thread_parameters defaults;
    return defaults;
}

bool create_os_thread(thread_record* record, thread_body body, void* argument,
                      thread_parameters* parameters)
{
    HMODULE module = pin_code_module();
    if (create_pinned_os_thread(module, record, body, argument, parameters))
        return true;
    // Saved because FreeLibrary can overwrite the thread's last error.
    DWORD error = GetLastError();
    unpin_code_module(module);
    SetLastError(error);
    return false;
}

bool create_pinned_os_thread(HMODULE module, thread_record* record, thread_body body, void* argument,
                             thread_parameters* parameters)
{
    start_block* block = new (std::nothrow) start_block{body, argument, module};
    if (!block) {
        if (parameters)
            parameters->error = ERROR_NOT_ENOUGH_MEMORY;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // A size of 64 KiB becomes 65536 bytes; 0 selects the executable's default.
    SIZE_T stack = parameters ? static_cast<SIZE_T>(parameters->stack_kib) * 1024 : 0;
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, stack, start_routine, block, 0, &id);
    if (!h) {
        DWORD error = GetLastError();
        if (parameters)
            parameters->error = static_cast<int32_t>(error);
        // Only on failure: once the thread exists, start_routine frees the block.
        delete block;
        SetLastError(error);
        return false;
    }
    int32_t priority = parameters ? parameters->priority : default_thread_parameters().priority;
    if (priority != 0)
        SetThreadPriority(h, priority);
    if (record) {
        // The thread may already be running here, so a body that reads the record needs a lock its
        // creator holds, as in mThread::start.
        record->handle = h;
        record->thread_id = id;
    } else {
        CloseHandle(h);
    }
    return true;
}
