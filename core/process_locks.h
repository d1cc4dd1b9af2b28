// The process-wide locks. They are made when the library (or a program that
// links the core) is loaded, before any other static object of it, and
// destroyed when it is unloaded.
#pragma once
#include "core/twin32.h"

// Every reference count, the link collector's state and every tref_link;
// always the innermost lock.
tsignal_lock& reference_lock();
// The table of library threads and the free lists of records and monitor nodes.
tsignal_lock& thread_registry_lock();
// The one-time offset of 1 January 1970 used by current_time_millis.
tsignal_lock& time_base_lock();
// The millisecond clock kept from GetTickCount.
tsignal_lock& tick_clock_lock();
// The one-time offset of 1970 used by the date-time record conversions.
tsignal_lock& date_epoch_lock();
// The wide-comparison probe and the scratch buffers of locale comparisons.
tsignal_lock& locale_compare_lock();
// The forms of tconstant_string made on first demand.
tsignal_lock& string_forms_lock();
