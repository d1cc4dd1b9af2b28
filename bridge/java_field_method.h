// One field, method or constructor of a Java object or class, named by a
// descriptor (member_descriptor.h) and looked up afresh for one use.
#ifndef NUV_BRIDGE_JAVA_FIELD_METHOD_H
#define NUV_BRIDGE_JAVA_FIELD_METHOD_H

#include <memory>

#include "bridge/java_object.h"
#include "bridge/java_value.h"
#include "bridge/member_descriptor.h"

// The argument list of a call: fills one word per parameter, converted by
// the parameter's type code.
class java_arguments {
public:
    // With owns_buffers, the list frees words and codes (both new[]).
    java_arguments(object_access& access, jvalue* words, const char* codes, jint count,
                   bool owns_buffers);
    java_arguments(const java_arguments&) = delete;
    java_arguments& operator=(const java_arguments&) = delete;
    ~java_arguments();

    // Each fills the word of the next parameter and moves on; past the last
    // parameter an argument is ignored. A parameter of another kind keeps
    // its word as it was.
    void add(jlong value);
    void add(bool value);
    void add(jobject value);
    template <class T, std::enable_if_t<is_non_reference_pointer<T>, int> = 0>
    void add(T) = delete;

    jint position;
    jint count;
    jvalue* words;
    object_access* access;
    const char* codes;
    bool owns_buffers;
};

class java_field_method {
public:
    java_field_method(java_object& access, const char* descriptor);
    java_field_method(const java_field_method&) = delete;
    java_field_method& operator=(const java_field_method&) = delete;
    virtual ~java_field_method();

    bool is_static() const { return is_static_; }
    jfieldID field_id() const { return field_id_; }
    jmethodID method_id() const { return method_id_; }
    type_code value_type() const { return value_type_; }
    const char* codes() const { return parameter_codes_; }
    bool found() const { return field_id_ || method_id_; }

    // The field into / from a word in the representation of its type.
    void get_value(jvalue& word);
    void set_value(const jvalue& word);

    // The field as a value of its type (zero when it was not found).
    java_value read();
    // Writes a native value, converted to the field's type.
    template <class T> void write(T value)
    {
        java_value converted(*access_, value_type_);
        converted = value;
        set_value(converted.value);
    }

    void add_argument(int value) { add_argument(static_cast<long long>(value)); }
    void add_argument(long value) { add_argument(static_cast<long long>(value)); }
    void add_argument(long long value);
    void add_argument(bool value);
    void add_argument(jobject value);
    template <class T, std::enable_if_t<is_non_reference_pointer<T>, int> = 0>
    void add_argument(T) = delete;

    // Calls the method with the arguments collected; afterwards the list
    // starts again at its first parameter, its words kept for reuse.
    java_value invoke();

private:
    java_arguments& arguments();

    bool is_static_;
    jfieldID field_id_;
    jmethodID method_id_;
    java_object* access_;
    parameter_codes parameter_codes_;
    type_code value_type_;
    std::unique_ptr<java_arguments> arguments_;
    std::unique_ptr<jvalue[]> argument_words_;
};

#endif
