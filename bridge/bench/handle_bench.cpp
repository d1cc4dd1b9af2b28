// What a native pays to find its object by handle: native_object_of plus the
// release of the reference it hands back, against taking and dropping a
// reference directly and against a bare critical section pair.
#include <windows.h>

#include <vector>

#include "bridge/native_handle.h"
#include "core/bench/bench_timing.h"
#include "core/tref_object.h"

int main()
{
    // A table with some company, as in a program holding ports and streams.
    std::vector<tref_object*> live;
    std::vector<native_handle> handles;
    for (int i = 0; i < 1000; ++i) {
        live.push_back(new tref_object());
        handles.push_back(native_handle_of(live.back()));
    }

    size_t next = 0;
    auto lookup = [&] {
        tref_object* object = native_object_of(handles[next]);
        next = (next + 1) % handles.size();
        release(object);
    };
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    auto bare = [&] {
        EnterCriticalSection(&cs);
        LeaveCriticalSection(&cs);
    };
    compare_calls({"handle lookup + release (1000 live)", "add_ref + release", bench_kind::cost, nullptr}, lookup,
        [&] {
            add_ref(live[next]);
            release(live[next]);
            next = (next + 1) % live.size();
        });
    compare_calls({"handle lookup + release (1000 live)", "critical section pair", bench_kind::cost, nullptr}, lookup,
                  bare);
    compare_calls({"lookup of a forged handle", "critical section pair", bench_kind::cost, nullptr},
        [&] {
            tref_object* object = native_object_of(static_cast<native_handle>(0x7ffe0000 + (next++ & 0xffff)));
            sink = sink + (object != nullptr);
        },
        bare);
    DeleteCriticalSection(&cs);

    for (tref_object* object : live)
        release(object);
    return 0;
}
