/*
 * Resolves one Java member from its descriptor, then reads or writes it as a field or calls it as
 * a method. The constructor of java_field_method parses the descriptor and keeps either a field id
 * or a method id, along with the type codes that drive every later conversion. Arguments gather in
 * a java_arguments list made on first need, whose words invoke passes to the runtime. A member
 * that was not found leaves both ids null, and reads, writes and calls then do nothing.
 */
#include "bridge/java_field_method.h"

#include <cstring>

// The words are taken as they are, not cleared. A parameter that never gets an argument is passed
// with whatever its word held before.
java_arguments::java_arguments(object_access& access, jvalue* words, const char* codes, jint count,
                               bool owns_buffers)
    : position(0), count(count), words(words), access(&access), codes(codes),
      owns_buffers(owns_buffers)
{
}

java_arguments::~java_arguments()
{
    // java_field_method passes false here: its words belong to a unique_ptr and its codes are a
    // member array, so deleting them would free memory the list does not own.
    if (owns_buffers) {
        delete[] words;
        delete[] codes;
    }
}

void java_arguments::add(jlong value)
{
    // With count 2, the third add returns here, so no word past the array is written.
    if (position >= count)
        return;
    assign_integer(*access, words[position], codes[position], value);
    ++position;
}

void java_arguments::add(bool value)
{
    if (position >= count)
        return;
    // A boolean parameter takes the z member of the word. For other codes the value goes on as a
    // number, so true given to an 'I' parameter is offered as 1.
    if (codes[position] == 'Z')
        words[position].z = value ? JNI_TRUE : JNI_FALSE;
    else
        assign_integer(*access, words[position], codes[position], value ? 1 : 0);
    ++position;
}

void java_arguments::add(jobject value)
{
    if (position >= count)
        return;
    assign_object(words[position], codes[position], value);
    // The position moves even when the code did not accept an object, which keeps later arguments
    // lined up with their own parameters.
    ++position;
}

java_field_method::java_field_method(java_object& access, const char* descriptor)
    : is_static_(false), field_id_(nullptr), method_id_(nullptr), access_(&access),
      parameter_codes_(), value_type_('V')
{
    member_descriptor d = parse_member_descriptor(descriptor);
    // The codes are copied because d ends with this constructor, while the argument list points at
    // them for as long as this object lives.
    std::memcpy(parameter_codes_, d.codes, sizeof parameter_codes_);
    value_type_ = d.value_type;
    const char* name = d.name.c_str();
    const char* signature = d.signature.c_str();
    switch (d.kind) {
    case member_kind::constructor:
        // A constructor has no static form, so there is no second lookup.
        method_id_ = access.get_method_id(access.ensure_class(), name, signature, nullptr);
        break;
    case member_kind::field:
        // The instance lookup comes first and the static one only after it fails. ensure_class has
        // filled in the class by then, so object_class() is enough for the second try. The order
        // also decides is_static_, which stays false if neither lookup succeeds.
        field_id_ = access.get_field_id(access.ensure_class(), name, signature);
        if (!field_id_) {
            field_id_ = access.get_static_field_id(access.object_class(), name, signature);
            is_static_ = field_id_ != nullptr;
        }
        break;
    case member_kind::method:
        method_id_ = access.get_method_id(access.ensure_class(), name, signature, nullptr);
        if (!method_id_) {
            method_id_ = access.get_static_method_id(access.object_class(), name, signature, nullptr);
            is_static_ = method_id_ != nullptr;
        }
        break;
    case member_kind::none:
        break;
    }
}

java_field_method::~java_field_method() {}

// The word is left untouched when there is no field or the type code is unknown, so a caller that
// needs a zero must clear it first, as read does.
void java_field_method::get_value(jvalue& word)
{
    if (!field_id_)
        return;
    object_access& a = *access_;
    jfieldID f = field_id_;
    bool s = is_static_;
    switch (value_type_) {
    // A boolean field travels in the i member as 0 or 1, not in z as in an argument word.
    // set_value reads it from the same place.
    case 'Z': word.i = (s ? a.get_static_boolean_field(f) : a.get_boolean_field(f)) ? 1 : 0; break;
    case 'B': word.b = s ? a.get_static_byte_field(f) : a.get_byte_field(f); break;
    case 'C': word.c = s ? a.get_static_char_field(f) : a.get_char_field(f); break;
    case 'S': word.s = s ? a.get_static_short_field(f) : a.get_short_field(f); break;
    case 'I': word.i = s ? a.get_static_int_field(f) : a.get_int_field(f); break;
    case 'J': a.store_long(&word.j, s ? a.get_static_long_field(f) : a.get_long_field(f)); break;
    case 'F': word.f = s ? a.get_static_float_field(f) : a.get_float_field(f); break;
    // A double is stored as its bit pattern in the wide word j, not through the d member, so 1.0
    // becomes 0x3FF0000000000000.
    case 'D': a.store_double(&word.j, s ? a.get_static_double_field(f) : a.get_double_field(f)); break;
    case 'L':
    case '[': word.l = s ? a.get_static_object_field(f) : a.get_object_field(f); break;
    default: break;
    }
}

void java_field_method::set_value(const jvalue& word)
{
    if (!field_id_)
        return;
    object_access& a = *access_;
    jfieldID f = field_id_;
    bool s = is_static_;
    switch (value_type_) {
    case 'Z': {
        // Comparing with zero keeps every nonzero value true. A plain narrowing of 256 to the
        // 8-bit jboolean would give 0, which is false.
        jboolean z = word.i != 0 ? JNI_TRUE : JNI_FALSE;
        s ? a.set_static_boolean_field(f, z) : a.set_boolean_field(f, z);
        break;
    }
    case 'B': s ? a.set_static_byte_field(f, word.b) : a.set_byte_field(f, word.b); break;
    case 'C': s ? a.set_static_char_field(f, word.c) : a.set_char_field(f, word.c); break;
    case 'S': s ? a.set_static_short_field(f, word.s) : a.set_short_field(f, word.s); break;
    case 'I': s ? a.set_static_int_field(f, word.i) : a.set_int_field(f, word.i); break;
    case 'J': {
        jlong v = a.long_from_word(word.j);
        s ? a.set_static_long_field(f, v) : a.set_long_field(f, v);
        break;
    }
    case 'F': s ? a.set_static_float_field(f, word.f) : a.set_float_field(f, word.f); break;
    case 'D': {
        double v = a.double_from_word(word.j);
        s ? a.set_static_double_field(f, v) : a.set_double_field(f, v);
        break;
    }
    case 'L':
    case '[': s ? a.set_static_object_field(f, word.l) : a.set_object_field(f, word.l); break;
    default: break;
    }
}

java_value java_field_method::read()
{
    java_value v(*access_, value_type_);
    // Clears the whole word first, since get_value may write only part of it: a byte field fills
    // one byte of eight.
    v.value.j = 0;
    if (field_id_)
        get_value(v.value);
    return v;
}

java_arguments& java_field_method::arguments()
{
    if (!arguments_) {
        jint count = static_cast<jint>(std::strlen(parameter_codes_));
        // At least one word is allocated, and the trailing () zeroes them all. For a method
        // without parameters count stays 0, so add still stores nothing.
        argument_words_.reset(new jvalue[count > 0 ? count : 1]());
        arguments_.reset(new java_arguments(*access_, argument_words_.get(), parameter_codes_, count,
                                            false));
    }
    return *arguments_;
}

void java_field_method::add_argument(long long value)
{
    arguments().add(static_cast<jlong>(value));
}

void java_field_method::add_argument(bool value)
{
    arguments().add(value);
}

void java_field_method::add_argument(jobject value)
{
    arguments().add(value);
}

java_value java_field_method::invoke()
{
    java_value result(*access_, value_type_);
    if (!method_id_)
        return result;
    // The runtime reads one word per parameter: a method called without
    // arguments gets zero words rather than none.
    if (!arguments_ && parameter_codes_[0])
        arguments();
    // The pointer is null only when the method has no parameters and no argument was offered.
    const jvalue* args = arguments_ ? argument_words_.get() : nullptr;
    java_object& a = *access_;
    jobject object = a.object();
    jclass cls = a.object_class();
    jmethodID m = method_id_;
    // An instance member of a class-only access has no object to run on.
    if (!is_static_ && !object)
        return result;
    bool s = is_static_;
    // The type code picks the JNI call, static ones on the class and instance ones on the object.
    // The final 0 tells the call to do its own begin_access and end_access.
    switch (value_type_) {
    case 'I': result = s ? a.call_static_int_method(cls, m, args, 0) : a.call_int_method(object, m, args, 0); break;
    case 'D': result = s ? a.call_static_double_method(cls, m, args, 0) : a.call_double_method(object, m, args, 0); break;
    case 'B': result = static_cast<int>(s ? a.call_static_byte_method(cls, m, args, 0) : a.call_byte_method(object, m, args, 0)); break;
    case 'C': result = s ? a.call_static_char_method(cls, m, args, 0) : a.call_char_method(object, m, args, 0); break;
    case 'S': result = s ? a.call_static_short_method(cls, m, args, 0) : a.call_short_method(object, m, args, 0); break;
    case 'J': result = s ? a.call_static_long_method(cls, m, args, 0) : a.call_long_method(object, m, args, 0); break;
    case 'F': result = s ? a.call_static_float_method(cls, m, args, 0) : a.call_float_method(object, m, args, 0); break;
    case 'Z': {
        jboolean z = s ? a.call_static_boolean_method(cls, m, args, 0) : a.call_boolean_method(object, m, args, 0);
        // Stored directly as 0 or 1 in i, the form get_value uses for boolean fields.
        result.value.i = z ? 1 : 0;
        break;
    }
    case 'L':
    case '[': result = s ? a.call_static_object_method(cls, m, args, 0) : a.call_object_method(object, m, args, 0); break;
    // Any other code, 'V' among them, is called as void and leaves the result as it was
    // constructed.
    default:
        if (s)
            a.call_static_void_method(cls, m, args, 0);
        else
            a.call_void_method(object, m, args, 0);
        break;
    }
    if (arguments_)
        arguments_->position = 0;
    return result;
}
