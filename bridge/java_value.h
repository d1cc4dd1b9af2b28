// A value tagged with its Java type, and the conversions between native
// numbers and argument words that the type decides.
#ifndef NUV_BRIDGE_JAVA_VALUE_H
#define NUV_BRIDGE_JAVA_VALUE_H

#include <type_traits>

#include "bridge/object_access.h"

// Pointers other than Java references: they would turn into the bool
// overloads (a text pointer as true), so those calls are refused.
template <class T>
constexpr bool is_non_reference_pointer =
    (std::is_pointer<T>::value || std::is_array<T>::value) && !std::is_convertible<T, jobject>::value;

// Stores a native number into a word of the given type: narrowed to the
// type's width, converted for 'F' and 'D'; words of any other type ('Z',
// objects, 'V') keep their contents.
void assign_integer(object_access& access, jvalue& word, type_code type, jlong value);
void assign_double(object_access& access, jvalue& word, type_code type, double value);
void assign_float(object_access& access, jvalue& word, type_code type, float value);
// An object reference goes into words of the object types only.
void assign_object(jvalue& word, type_code type, jobject value);

// Reads a word by its type: the integral kinds as a signed 32-bit number
// (a long by its low half), everything else 0.
jint word_as_int(object_access& access, const jvalue& word, type_code type);
// True only for a 'Z' word whose 32 bits are not 0.
bool word_as_bool(const jvalue& word, type_code type);
// The reference of an 'L' or '[' word, else null.
jobject word_as_object(const jvalue& word, type_code type);

// A double as a long, truncated toward zero; NaN gives 0 and values out of
// range the nearest end (as Java's own conversion).
jlong truncate_to_long(double value);

class java_value {
public:
    java_value(object_access& access, type_code type) : access(&access), value(), type(type) {}

    java_value& operator=(long long v) { assign_integer(*access, value, type, v); return *this; }
    java_value& operator=(long v) { assign_integer(*access, value, type, v); return *this; }
    java_value& operator=(int v) { assign_integer(*access, value, type, v); return *this; }
    java_value& operator=(short v) { assign_integer(*access, value, type, v); return *this; }
    java_value& operator=(unsigned short v) { assign_integer(*access, value, type, v); return *this; }
    java_value& operator=(float v) { assign_float(*access, value, type, v); return *this; }
    java_value& operator=(double v) { assign_double(*access, value, type, v); return *this; }
    // A boolean goes into a 'Z' word as 0 or 1, elsewhere as that integer.
    java_value& operator=(bool v);
    java_value& operator=(jobject v) { assign_object(value, type, v); return *this; }
    template <class T, std::enable_if_t<is_non_reference_pointer<T>, int> = 0>
    java_value& operator=(T) = delete;

    jint as_int() const { return word_as_int(*access, value, type); }
    bool as_bool() const { return word_as_bool(value, type); }
    jobject as_object() const { return word_as_object(value, type); }

    object_access* access;
    jvalue value;
    type_code type;
};

#endif
