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
    std::printf("handle benchmarks (lookup: native_object_of among 1000 live handles)\n");

    // A table with some company, as in a program holding ports and streams.
    std::vector<tref_object*> live;
    std::vector<native_handle> handles;
    for (int i = 0; i < 1000; ++i) {
        live.push_back(new tref_object());
        handles.push_back(native_handle_of(live.back()));
    }

    const int n = 1000000;
    size_t next = 0;
    double lookup = per_call(n, [&] {
        tref_object* object = native_object_of(handles[next]);
        next = (next + 1) % handles.size();
        release(object);
    });
    double pair = per_call(n, [&] {
        add_ref(live[next]);
        release(live[next]);
        next = (next + 1) % live.size();
    });
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    double bare = per_call(n, [&] {
        EnterCriticalSection(&cs);
        LeaveCriticalSection(&cs);
    });
    DeleteCriticalSection(&cs);
    double forged = per_call(n, [&] {
        tref_object* object = native_object_of(static_cast<native_handle>(0x7ffe0000 + (next++ & 0xffff)));
        sink = sink + (object != nullptr);
    });

    report("lookup + release / add_ref + release", lookup, pair);
    report("lookup + release / critical section", lookup, bare);
    report("lookup of a forged handle / crit. section", forged, bare);

    for (tref_object* object : live)
        release(object);
    return 0;
}
