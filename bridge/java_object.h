// object_access over the JNI environment of one native call, for one Java
// object (an instance native) or one class (a static native).
#ifndef NUV_BRIDGE_JAVA_OBJECT_H
#define NUV_BRIDGE_JAVA_OBJECT_H

#include "bridge/object_access.h"

// Serves one native call: natives and java_field_method reach the Java side through it, using the
// stored environment, object and class. Instance fields go to the stored object and static fields
// to the stored class, while method calls take their target as a parameter. The destructor frees
// no reference, so an access must not outlive the native call that supplied its references.
class java_object : public object_access {
public:
    // The three fields as given; the class may be null and is then taken
    // from the object on first need (ensure_class).
    java_object(JNIEnv* env, jobject object, jclass cls);
    java_object(const java_object&) = delete;
    java_object& operator=(const java_object&) = delete;

    JNIEnv* env() const { return env_; }
    // Null in a class-only access; java_field_method::invoke tests this before it calls an
    // instance method.
    jobject object() const { return object_; }
    // Returns what is stored and looks nothing up, so it can be null where ensure_class would find
    // the class.
    jclass object_class() const { return class_; }
    // The class, looked up from the object once when not known yet.
    jclass ensure_class();

    // True enters the object's monitor and false leaves it.
    void monitor(jobject object, bool enter) override;
    // A class that is missing gives null, with no new exception left pending. The class comes as a
    // local reference.
    jclass find_class(const char* name) override;
    jclass get_object_class(jobject object) override;
    jclass get_superclass(jclass cls) override;
    // Returns a new heap object that this access does not keep track of, so deleting it falls to
    // the caller.
    java_object* wrap_object(jobject object) override;
    ~java_object() override;
    // The calling thread must own the object's monitor, otherwise Java raises
    // IllegalMonitorStateException and it stays pending. A null object is ignored.
    void notify_all(jobject object) override;
    // Finds inherited fields too, but not static ones; those need the next function.
    // java_field_method tries the two in this order.
    jfieldID get_field_id(jclass cls, const char* name, const char* signature) override;
    jfieldID get_static_field_id(jclass cls, const char* name, const char* signature) override;
    // class_out may be null when the caller does not want the class back.
    jmethodID get_method_id(jclass cls, const char* name, const char* signature,
                            jclass* class_out) override;
    jmethodID get_static_method_id(jclass cls, const char* name, const char* signature,
                                   jclass* class_out) override;
    // Asks whether a cls1 can be used as a cls2: String to Object is true, Object to String is
    // false.
    bool is_assignable_from(jclass cls1, jclass cls2) override;
    // Each call that finds an exception makes a new local reference, to be given to
    // delete_local_ref. The exception stays pending.
    jthrowable exception_occurred() override;
    void exception_clear() override;
    // Null means thrown, but a null throwable also returns null, so test the argument first where
    // the difference matters.
    jthrowable throw_object(jthrowable throwable) override;
    jobject alloc_object(jclass cls) override;
    bool is_same_object(jobject a, jobject b) override;
    // Wide words carry long and double values as 64 raw bits. Write a double with store_double and
    // read it back with double_from_word; going through the long pair would take the bits for a
    // number.
    double double_from_word(wide_word word) override;
    void store_double(wide_word* location, double value) override;
    jlong long_from_word(wide_word word) override;
    void store_long(wide_word* location, jlong value) override;

    // The field id must belong to the stored object's class and to a field of the type named,
    // since JNI does not promise to check either.
    jboolean get_boolean_field(jfieldID field) override;
    jobject get_object_field(jfieldID field) override;
    jbyte get_byte_field(jfieldID field) override;
    jchar get_char_field(jfieldID field) override;
    jshort get_short_field(jfieldID field) override;
    jint get_int_field(jfieldID field) override;
    jlong get_long_field(jfieldID field) override;
    jdouble get_double_field(jfieldID field) override;
    jfloat get_float_field(jfieldID field) override;
    void set_boolean_field(jfieldID field, jboolean value) override;
    // The field gets its own hold on the value, so the caller's local reference may be deleted
    // afterwards.
    void set_object_field(jfieldID field, jobject value) override;
    void set_byte_field(jfieldID field, jbyte value) override;
    void set_char_field(jfieldID field, jchar value) override;
    void set_short_field(jfieldID field, jshort value) override;
    void set_int_field(jfieldID field, jint value) override;
    void set_long_field(jfieldID field, jlong value) override;
    void set_double_field(jfieldID field, jdouble value) override;
    void set_float_field(jfieldID field, jfloat value) override;

    // These need an id from get_static_field_id; instance ids and static ids are not
    // interchangeable.
    jboolean get_static_boolean_field(jfieldID field) override;
    jobject get_static_object_field(jfieldID field) override;
    jbyte get_static_byte_field(jfieldID field) override;
    jchar get_static_char_field(jfieldID field) override;
    jshort get_static_short_field(jfieldID field) override;
    jint get_static_int_field(jfieldID field) override;
    jfloat get_static_float_field(jfieldID field) override;
    jlong get_static_long_field(jfieldID field) override;
    jdouble get_static_double_field(jfieldID field) override;
    void set_static_boolean_field(jfieldID field, jboolean value) override;
    void set_static_object_field(jfieldID field, jobject value) override;
    void set_static_byte_field(jfieldID field, jbyte value) override;
    void set_static_char_field(jfieldID field, jchar value) override;
    void set_static_short_field(jfieldID field, jshort value) override;
    void set_static_int_field(jfieldID field, jint value) override;
    void set_static_float_field(jfieldID field, jfloat value) override;
    void set_static_long_field(jfieldID field, jlong value) override;
    void set_static_double_field(jfieldID field, jdouble value) override;

    // The array's element type must match the function, because the cast to the typed array is
    // unchecked. A null array leaves the buffer as it was, and a range outside the array raises
    // ArrayIndexOutOfBoundsException.
    void get_byte_array_region(jarray array, jint start, jint count, jbyte* to) override;
    void get_char_array_region(jarray array, jint start, jint count, jchar* to) override;
    void get_short_array_region(jarray array, jint start, jint count, jshort* to) override;
    void get_int_array_region(jarray array, jint start, jint count, jint* to) override;
    void get_long_array_region(jarray array, jint start, jint count, jlong* to) override;
    void get_float_array_region(jarray array, jint start, jint count, jfloat* to) override;
    void get_double_array_region(jarray array, jint start, jint count, jdouble* to) override;
    void get_boolean_array_region(jarray array, jint start, jint count, jboolean* to) override;
    // Copies from the native buffer into the Java array, under the same rules for type, null and
    // range. The buffer must hold count elements.
    void set_byte_array_region(jarray array, jint start, jint count, const jbyte* from) override;
    void set_char_array_region(jarray array, jint start, jint count, const jchar* from) override;
    void set_short_array_region(jarray array, jint start, jint count, const jshort* from) override;
    void set_int_array_region(jarray array, jint start, jint count, const jint* from) override;
    void set_long_array_region(jarray array, jint start, jint count, const jlong* from) override;
    void set_float_array_region(jarray array, jint start, jint count, const jfloat* from) override;
    void set_double_array_region(jarray array, jint start, jint count, const jdouble* from) override;
    void set_boolean_array_region(jarray array, jint start, jint count,
                                  const jboolean* from) override;
    jobject get_object_array_element(jarray array, jint index) override;
    void set_object_array_element(jarray array, jint index, jobject value) override;
    // A null array counts as length 0, so a caller cannot tell it from an empty one by this
    // result.
    jint get_array_length(jarray array) override;

    // Counts UTF-16 units, so a character outside the basic plane counts as 2. The string must not
    // be null.
    jint get_string_length(jstring string) override;
    // Returns nothing, so after a call the caller looks for a pending exception to learn whether
    // the buffer was filled. No terminator is added.
    void get_string_region(jstring string, jint start, jint count, jchar* to) override;
    jstring new_string(const jchar* units, jint count) override;
    // Takes the type of an element, not of the array: "Ljava/lang/String;" makes a String[]. Null
    // comes back for an unknown type or when the runtime could not create the array.
    jarray new_array(const char* element_type, jint length) override;
    // Lets a native that loops free references early rather than pile them up until it returns.
    // Null is accepted.
    void delete_local_ref(jobject object) override;

    // args holds one word per parameter in declared order, and may be null for a method that takes
    // none. Pass 0 for entered unless begin_access has already been called. Object and method must
    // not be null, as they reach JNI unchecked.
    jint call_int_method(jobject object, jmethodID method, const jvalue* args, int entered) override;
    jdouble call_double_method(jobject object, jmethodID method, const jvalue* args,
                               int entered) override;
    jbyte call_byte_method(jobject object, jmethodID method, const jvalue* args, int entered) override;
    jchar call_char_method(jobject object, jmethodID method, const jvalue* args, int entered) override;
    jshort call_short_method(jobject object, jmethodID method, const jvalue* args, int entered) override;
    jlong call_long_method(jobject object, jmethodID method, const jvalue* args, int entered) override;
    jfloat call_float_method(jobject object, jmethodID method, const jvalue* args, int entered) override;
    jboolean call_boolean_method(jobject object, jmethodID method, const jvalue* args,
                                 int entered) override;
    // The result is a local reference, or null when Java returned null.
    jobject call_object_method(jobject object, jmethodID method, const jvalue* args,
                               int entered) override;
    void call_void_method(jobject object, jmethodID method, const jvalue* args, int entered) override;
    // The static calls take the class and an id from get_static_method_id, and otherwise follow
    // the instance calls.
    jint call_static_int_method(jclass cls, jmethodID method, const jvalue* args, int entered) override;
    jdouble call_static_double_method(jclass cls, jmethodID method, const jvalue* args,
                                      int entered) override;
    jbyte call_static_byte_method(jclass cls, jmethodID method, const jvalue* args,
                                  int entered) override;
    jchar call_static_char_method(jclass cls, jmethodID method, const jvalue* args,
                                  int entered) override;
    jshort call_static_short_method(jclass cls, jmethodID method, const jvalue* args,
                                    int entered) override;
    jlong call_static_long_method(jclass cls, jmethodID method, const jvalue* args,
                                  int entered) override;
    jfloat call_static_float_method(jclass cls, jmethodID method, const jvalue* args,
                                    int entered) override;
    jboolean call_static_boolean_method(jclass cls, jmethodID method, const jvalue* args,
                                        int entered) override;
    jobject call_static_object_method(jclass cls, jmethodID method, const jvalue* args,
                                      int entered) override;
    void call_static_void_method(jclass cls, jmethodID method, const jvalue* args,
                                 int entered) override;

    // Opens the bracket around a Java call, and end_access closes it. Being virtual, the pair is
    // called even though this class has nothing to do in it.
    int begin_access() override;
    int end_access() override;

private:
    // Tells whether an exception is pending without clearing it.
    bool note_exception();

    JNIEnv* env_;
    jobject object_;
    // Starts as given and is filled at most once by ensure_class; after that it does not change.
    jclass class_;
};

#endif
