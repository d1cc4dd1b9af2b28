// The vtable index of a virtual member function, for tests of slot orders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// In the Itanium C++ ABI (GCC, MinGW) a pointer to a virtual member function
// holds 1 + its byte offset in the vtable; -1 for a function that is not virtual.
template <class F> long slot_of(F f)
{
    struct {
        uintptr_t ptr;
        ptrdiff_t adjust;
    } rep;
    static_assert(sizeof f == sizeof rep, "two-word member pointers");
    std::memcpy(&rep, &f, sizeof rep);
    if ((rep.ptr & 1) == 0)
        return -1;
    return static_cast<long>((rep.ptr - 1) / sizeof(void*));
}
