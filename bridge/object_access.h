// The Java side as native code sees it. Natives never call JNI themselves:
// they find classes, read and write fields, call methods and build strings
// and arrays through this interface, so the same code runs against any
// implementation of it. References and identifiers are the opaque JNI
// values, passed through at full width.
#ifndef NUV_BRIDGE_OBJECT_ACCESS_H
#define NUV_BRIDGE_OBJECT_ACCESS_H

#include <jni.h>

// One character of a JNI type signature ('Z', 'B', 'C', 'S', 'I', 'J', 'F',
// 'D', 'L', '[', 'V'), kept in a 32-bit integer.
typedef int type_code;

// The 64-bit form of a long or a double inside an argument word; only the
// implementation knows its layout.
typedef jlong wide_word;

// The slot order of the operations is part of the interface: keep it.
class object_access {
public:
    // One operation both takes and gives up the monitor, as enter says. Java monitors are
    // re-entrant, so each entry needs its own exit.
    virtual void monitor(jobject object, bool enter) = 0;
    virtual jclass find_class(const char* name) = 0;
    virtual jclass get_object_class(jobject object) = 0;
    virtual jclass get_superclass(jclass cls) = 0;
    // The caller owns the result: append_object_text keeps it in a unique_ptr and takes null to
    // mean that there is no text to read. It then opens and closes the bracket on the wrapper, not
    // on the access that made it.
    virtual object_access* wrap_object(jobject object) = 0;
    // Virtual because wrappers are deleted through this type. It has a place in the slot order
    // like the operations around it, so moving it would shift its neighbours.
    virtual ~object_access() {}
    virtual void notify_all(jobject object) = 0;
    // The signature is in JNI form, such as "I" or "Ljava/lang/String;"; the "$" and "#" short
    // forms must go through parse_member_descriptor first. The identifier belongs with the
    // instance field operations, not the static ones.
    virtual jfieldID get_field_id(jclass cls, const char* name, const char* signature) = 0;
    virtual jfieldID get_static_field_id(jclass cls, const char* name, const char* signature) = 0;
    // class_out may be null when the caller has no use for it, as in append_object_text. A
    // constructor is looked up as "<init>" with a signature ending in ")V".
    virtual jmethodID get_method_id(jclass cls, const char* name, const char* signature,
                                    jclass* class_out) = 0;
    virtual jmethodID get_static_method_id(jclass cls, const char* name, const char* signature,
                                           jclass* class_out) = 0;
    // The order of the arguments matters: JNI's operation of this name asks whether cls1 can be
    // cast to cls2.
    virtual bool is_assignable_from(jclass cls1, jclass cls2) = 0;
    // While an exception is pending, JNI permits only a few calls, so test for one after a call
    // that can throw and before the next.
    virtual jthrowable exception_occurred() = 0;
    virtual void exception_clear() = 0;
    // Throwing in JNI only makes the exception pending; native code runs on and must return by
    // itself.
    virtual jthrowable throw_object(jthrowable throwable) = 0;
    // JNI's allocation runs no constructor, so fields hold their default values until one is
    // called.
    virtual jobject alloc_object(jclass cls) = 0;
    // Two references to one object may differ in value, so comparing them with == is not enough.
    virtual bool is_same_object(jobject a, jobject b) = 0;
    // The argument is typed as an integer but carries a double in the implementation's layout; a
    // plain cast would convert the number instead of decoding it.
    virtual double double_from_word(wide_word word) = 0;
    // The location is the j member of the jvalue even for a 'D' word, as assign_double passes it.
    // Read such a word back through double_from_word, not through its d member.
    virtual void store_double(wide_word* location, double value) = 0;
    virtual jlong long_from_word(wide_word word) = 0;
    // Counterpart of long_from_word: word_as_int decodes with that before it narrows, so a long
    // assigned to word.j directly would bypass the layout.
    virtual void store_long(wide_word* location, jlong value) = 0;

    // Fields of the wrapped object.
    virtual jboolean get_boolean_field(jfieldID field) = 0;
    // Serves 'L' and '[' fields alike; a string or array comes back as a plain jobject and needs a
    // cast to its own type.
    virtual jobject get_object_field(jfieldID field) = 0;
    virtual jbyte get_byte_field(jfieldID field) = 0;
    virtual jchar get_char_field(jfieldID field) = 0;
    virtual jshort get_short_field(jfieldID field) = 0;
    virtual jint get_int_field(jfieldID field) = 0;
    // Field values travel as ordinary numbers, not as wide_word; a long read here needs store_long
    // before it can be an argument.
    virtual jlong get_long_field(jfieldID field) = 0;
    virtual jdouble get_double_field(jfieldID field) = 0;
    virtual jfloat get_float_field(jfieldID field) = 0;
    virtual void set_boolean_field(jfieldID field, jboolean value) = 0;
    virtual void set_object_field(jfieldID field, jobject value) = 0;
    virtual void set_byte_field(jfieldID field, jbyte value) = 0;
    virtual void set_char_field(jfieldID field, jchar value) = 0;
    virtual void set_short_field(jfieldID field, jshort value) = 0;
    virtual void set_int_field(jfieldID field, jint value) = 0;
    virtual void set_long_field(jfieldID field, jlong value) = 0;
    virtual void set_double_field(jfieldID field, jdouble value) = 0;
    virtual void set_float_field(jfieldID field, jfloat value) = 0;

    // Static fields of the wrapped class.
    virtual jboolean get_static_boolean_field(jfieldID field) = 0;
    // No class is passed: the field must belong to the class this access wraps.
    virtual jobject get_static_object_field(jfieldID field) = 0;
    virtual jbyte get_static_byte_field(jfieldID field) = 0;
    virtual jchar get_static_char_field(jfieldID field) = 0;
    virtual jshort get_static_short_field(jfieldID field) = 0;
    virtual jint get_static_int_field(jfieldID field) = 0;
    // Float comes before long and double here, while the instance getters have it last. The
    // difference is part of the slot order.
    virtual jfloat get_static_float_field(jfieldID field) = 0;
    virtual jlong get_static_long_field(jfieldID field) = 0;
    virtual jdouble get_static_double_field(jfieldID field) = 0;
    virtual void set_static_boolean_field(jfieldID field, jboolean value) = 0;
    virtual void set_static_object_field(jfieldID field, jobject value) = 0;
    virtual void set_static_byte_field(jfieldID field, jbyte value) = 0;
    virtual void set_static_char_field(jfieldID field, jchar value) = 0;
    virtual void set_static_short_field(jfieldID field, jshort value) = 0;
    virtual void set_static_int_field(jfieldID field, jint value) = 0;
    virtual void set_static_float_field(jfieldID field, jfloat value) = 0;
    virtual void set_static_long_field(jfieldID field, jlong value) = 0;
    virtual void set_static_double_field(jfieldID field, jdouble value) = 0;

    // Array regions.
    virtual void get_byte_array_region(jarray array, jint start, jint count, jbyte* to) = 0;
    // The operation, not the jarray type, fixes the element type, so the array must really hold
    // chars. start and count are in elements, and the buffer needs room for count of them.
    virtual void get_char_array_region(jarray array, jint start, jint count, jchar* to) = 0;
    virtual void get_short_array_region(jarray array, jint start, jint count, jshort* to) = 0;
    virtual void get_int_array_region(jarray array, jint start, jint count, jint* to) = 0;
    virtual void get_long_array_region(jarray array, jint start, jint count, jlong* to) = 0;
    virtual void get_float_array_region(jarray array, jint start, jint count, jfloat* to) = 0;
    virtual void get_double_array_region(jarray array, jint start, jint count, jdouble* to) = 0;
    virtual void get_boolean_array_region(jarray array, jint start, jint count, jboolean* to) = 0;
    // Copies the other way. Changes made to a buffer filled by a get operation reach the array
    // only through a call like this.
    virtual void set_byte_array_region(jarray array, jint start, jint count, const jbyte* from) = 0;
    virtual void set_char_array_region(jarray array, jint start, jint count, const jchar* from) = 0;
    virtual void set_short_array_region(jarray array, jint start, jint count, const jshort* from) = 0;
    virtual void set_int_array_region(jarray array, jint start, jint count, const jint* from) = 0;
    virtual void set_long_array_region(jarray array, jint start, jint count, const jlong* from) = 0;
    virtual void set_float_array_region(jarray array, jint start, jint count, const jfloat* from) = 0;
    virtual void set_double_array_region(jarray array, jint start, jint count, const jdouble* from) = 0;
    virtual void set_boolean_array_region(jarray array, jint start, jint count,
                                          const jboolean* from) = 0;
    // Object arrays have no region form and are read one element at a time. JNI returns a new
    // local reference for each, so a long loop should release them as it goes.
    virtual jobject get_object_array_element(jarray array, jint index) = 0;
    virtual void set_object_array_element(jarray array, jint index, jobject value) = 0;
    virtual jint get_array_length(jarray array) = 0;

    // Strings; the string must not be null. A region that cannot be read
    // writes nothing and leaves an exception pending.
    virtual jint get_string_length(jstring string) = 0;
    // Writes units without a terminator: append_java_string provides exactly n units and passes n
    // along.
    virtual void get_string_region(jstring string, jint start, jint count, jchar* to) = 0;
    // The length comes from count, so units needs no terminating zero.
    virtual jstring new_string(const jchar* units, jint count) = 0;

    // element_type begins with a type code; "L..." and "[..." name the class.
    virtual jarray new_array(const char* element_type, jint length) = 0;
    // Local references otherwise last until the native function returns, which matters in loops.
    virtual void delete_local_ref(jobject object) = 0;

    // Calls; entered 0 brackets the call with begin_access / end_access.
    virtual jint call_int_method(jobject object, jmethodID method, const jvalue* args, int entered) = 0;
    // args holds one jvalue per parameter, in signature order, with longs and doubles put in by
    // store_long and store_double. It may be null for a method without parameters, as the toString
    // call shows.
    virtual jdouble call_double_method(jobject object, jmethodID method, const jvalue* args,
                                       int entered) = 0;
    virtual jbyte call_byte_method(jobject object, jmethodID method, const jvalue* args, int entered) = 0;
    virtual jchar call_char_method(jobject object, jmethodID method, const jvalue* args, int entered) = 0;
    virtual jshort call_short_method(jobject object, jmethodID method, const jvalue* args,
                                     int entered) = 0;
    virtual jlong call_long_method(jobject object, jmethodID method, const jvalue* args, int entered) = 0;
    virtual jfloat call_float_method(jobject object, jmethodID method, const jvalue* args,
                                     int entered) = 0;
    virtual jboolean call_boolean_method(jobject object, jmethodID method, const jvalue* args,
                                         int entered) = 0;
    // Null can be a genuine result or the outcome of an exception, so check for a pending one
    // before relying on it.
    virtual jobject call_object_method(jobject object, jmethodID method, const jvalue* args,
                                       int entered) = 0;
    // With no result to inspect, a pending exception is the only sign that the method failed.
    virtual void call_void_method(jobject object, jmethodID method, const jvalue* args, int entered) = 0;
    // Static calls take the class in place of the object and an identifier from
    // get_static_method_id.
    virtual jint call_static_int_method(jclass cls, jmethodID method, const jvalue* args,
                                        int entered) = 0;
    virtual jdouble call_static_double_method(jclass cls, jmethodID method, const jvalue* args,
                                              int entered) = 0;
    virtual jbyte call_static_byte_method(jclass cls, jmethodID method, const jvalue* args,
                                          int entered) = 0;
    virtual jchar call_static_char_method(jclass cls, jmethodID method, const jvalue* args,
                                          int entered) = 0;
    virtual jshort call_static_short_method(jclass cls, jmethodID method, const jvalue* args,
                                            int entered) = 0;
    virtual jlong call_static_long_method(jclass cls, jmethodID method, const jvalue* args,
                                          int entered) = 0;
    virtual jfloat call_static_float_method(jclass cls, jmethodID method, const jvalue* args,
                                            int entered) = 0;
    virtual jboolean call_static_boolean_method(jclass cls, jmethodID method, const jvalue* args,
                                                int entered) = 0;
    virtual jobject call_static_object_method(jclass cls, jmethodID method, const jvalue* args,
                                              int entered) = 0;
    virtual void call_static_void_method(jclass cls, jmethodID method, const jvalue* args,
                                         int entered) = 0;

    // The access bracket around work on Java objects.
    virtual int begin_access() = 0;
    // Must balance begin_access on every path, as native_frame does with its constructor and
    // destructor. Brackets also have to nest: append_object_text passes entered 0 while already
    // inside its own.
    virtual int end_access() = 0;
};

#endif
