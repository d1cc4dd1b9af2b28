/*
 * Decides by type code how a native number, boolean or reference enters an argument word and how
 * it is read back. Doubles and floats bound for integral words are first truncated to a long, then
 * narrowed by assign_integer like any other integer. Longs and doubles pass through the access
 * object, which alone knows their layout in the word.
 */
#include "bridge/java_value.h"

#include <cmath>

jlong truncate_to_long(double value)
{
    if (std::isnan(value))
        return 0;
    // The literal rounds to 2^63 as a double, one above the largest long, so equality must be
    // caught too: casting it would be undefined.
    if (value >= 9223372036854775807.0)
        return static_cast<jlong>(0x7fffffffffffffffLL);
    if (value <= -9223372036854775808.0)
        return static_cast<jlong>(-0x7fffffffffffffffLL - 1);
    return static_cast<jlong>(value);
}

void assign_integer(object_access& access, jvalue& word, type_code type, jlong value)
{
    switch (type) {
    case 'B': word.b = static_cast<jbyte>(value); break;
    case 'C': word.c = static_cast<jchar>(value); break;
    case 'S': word.s = static_cast<jshort>(value); break;
    case 'I': word.i = static_cast<jint>(value); break;
    case 'J': access.store_long(&word.j, value); break;
    case 'F': word.f = static_cast<jfloat>(value); break;
    case 'D': access.store_double(&word.j, static_cast<double>(value)); break;
    default: break;
    }
}

void assign_double(object_access& access, jvalue& word, type_code type, double value)
{
    switch (type) {
    case 'F': word.f = static_cast<jfloat>(value); break;
    case 'D': access.store_double(&word.j, value); break;
    // 300.7 for a 'B' word becomes 300, then 44 when narrowed to eight bits.
    default: assign_integer(access, word, type, truncate_to_long(value)); break;
    }
}

void assign_float(object_access& access, jvalue& word, type_code type, float value)
{
    switch (type) {
    case 'F': word.f = value; break;
    case 'D': access.store_double(&word.j, static_cast<double>(value)); break;
    default: assign_integer(access, word, type, truncate_to_long(value)); break;
    }
}

void assign_object(jvalue& word, type_code type, jobject value)
{
    if (type == 'L' || type == '[')
        word.l = value;
}

jint word_as_int(object_access& access, const jvalue& word, type_code type)
{
    switch (type) {
    case 'B': return word.b;
    case 'C': return word.c;
    case 'S': return word.s;
    case 'I': return word.i;
    // 0x100000005 gives 5.
    case 'J': return static_cast<jint>(access.long_from_word(word.j));
    default: return 0;
    }
}

bool word_as_bool(const jvalue& word, type_code type)
{
    return type == 'Z' && word.i != 0;
}

jobject word_as_object(const jvalue& word, type_code type)
{
    return type == 'L' || type == '[' ? word.l : nullptr;
}

java_value& java_value::operator=(bool v)
{
    // assign_integer ignores 'Z', so the boolean is stored here, across the 32 bits that
    // word_as_bool tests.
    if (type == 'Z')
        value.i = v ? 1 : 0;
    else
        assign_integer(*access, value, type, v ? 1 : 0);
    return *this;
}
