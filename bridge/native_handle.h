// Native handles: the 32-bit values by which Java code names native objects
// that outlive a call. A handle names one object for as long as it lives
// and nothing once it is gone; 0 names none. Forged, stale or random values
// name nothing (or, by the odds of a 31-bit guess, some living object, but
// never a destroyed one and, through native_object_as, never one of another
// kind).
#ifndef NUV_BRIDGE_NATIVE_HANDLE_H
#define NUV_BRIDGE_NATIVE_HANDLE_H

#include <cstdint>

#include "core/tref_object.h"

class java_object;

typedef int32_t native_handle;

// The handle of a living object: the same value on every call while it
// lives, always above 0. 0 for null, an object whose last reference is
// gone, or when the table cannot grow. Takes no reference: the caller hands
// its own reference to the Java side.
native_handle native_handle_of(tref_object* object);

// A new reference to the living object the handle names (the caller
// releases it), or null.
tref_object* native_object_of(native_handle handle);

// As native_object_of, only for an object of kind T; the reference is
// released with the tref_ptr.
template <class T> tref_ptr<T> native_object_as(native_handle handle)
{
    tref_object* object = native_object_of(handle);
    T* typed = dynamic_cast<T*>(object);
    if (!typed)
        release(object);
    return tref_ptr<T>(typed);
}

// The handle kept in the int field "nativeObject" of the access's object;
// 0 when the field is missing.
native_handle read_native_object_field(java_object& owner);
// Stores the handle into that field.
void write_native_object_field(java_object& owner, native_handle handle);

#endif
