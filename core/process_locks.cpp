// The process-wide state of the core: made before any other static object of
// the module that links it, destroyed after all of them. Each load of the
// module gets its own.
#include "core/process_locks.h"

void free_link_collector_state();
void free_thread_registry();

namespace {

struct core_process_state {
    tsignal_lock reference;
    tsignal_lock thread_registry;
    tsignal_lock time_base;
    tsignal_lock tick_clock;
    tsignal_lock date_epoch;
    tsignal_lock locale_compare;
    tsignal_lock string_forms;

    ~core_process_state()
    {
        free_thread_registry();
        free_link_collector_state();
    }
};

core_process_state state __attribute__((init_priority(101)));

} // namespace

tsignal_lock& reference_lock() { return state.reference; }
tsignal_lock& thread_registry_lock() { return state.thread_registry; }
tsignal_lock& time_base_lock() { return state.time_base; }
tsignal_lock& tick_clock_lock() { return state.tick_clock; }
tsignal_lock& date_epoch_lock() { return state.date_epoch; }
tsignal_lock& locale_compare_lock() { return state.locale_compare; }
tsignal_lock& string_forms_lock() { return state.string_forms; }
