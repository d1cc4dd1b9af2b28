/*
 * Carries out the object_access operations on a JNIEnv, for the object and class held by the
 * instance. Member and class lookups run through clean_lookup, which hides their own exceptions
 * and restores an earlier one, so a null result is the only sign of failure. Java calls work the
 * other way: whatever they throw stays pending and note_exception merely looks at it. Field access
 * uses the stored object or class and gives zero when that or the field id is null. The field,
 * array region and call functions are generated by macros, one set for each Java type.
 */
#include "bridge/java_object.h"

#include <cstring>
#include <string>

#include "bridge/member_descriptor.h"

// No new references are made, so the object is usable only while the given ones are valid, and
// only on the thread that env belongs to.
java_object::java_object(JNIEnv* env, jobject object, jclass cls)
    : env_(env), object_(object), class_(cls)
{
}

// Class references are local references of the call; the runtime frees them
// when the native returns.
java_object::~java_object() {}

// Looks at the exception state after a call that may throw, as the runtime
// expects of native code (its JNI checks report calls that never look); an
// exception stays pending for the caller.
bool java_object::note_exception()
{
    // ExceptionCheck makes no local reference, unlike ExceptionOccurred, so there is nothing to
    // free.
    return env_->ExceptionCheck() == JNI_TRUE;
}

jclass java_object::ensure_class()
{
    // With neither class nor object the result stays null, which the member lookups turn into a
    // null id.
    if (!class_)
        class_ = get_object_class(object_);
    return class_;
}

// Lookups leave no exception of their own. One that was pending before is
// set aside while the lookup runs (JNI allows no lookups with an exception
// pending) and is pending again afterwards.
template <class Lookup>
static auto clean_lookup(object_access& access, JNIEnv* env, Lookup lookup)
{
    // This is a local reference, and it keeps the earlier exception alive after exception_clear
    // has removed it from the environment.
    jthrowable prior = access.exception_occurred();
    if (prior)
        access.exception_clear();
    auto result = lookup();
    // An exception found here can only come from the lookup, since the earlier one was cleared. A
    // missing field, for example, raises NoSuchFieldError, which is dropped while the null id is
    // returned.
    if (jthrowable own = access.exception_occurred()) {
        access.exception_clear();
        env->DeleteLocalRef(own);
    }
    if (prior) {
        // Throw must come before the delete because it needs a valid reference. Afterwards the
        // environment holds the exception itself.
        env->Throw(prior);
        env->DeleteLocalRef(prior);
    }
    return result;
}

void java_object::monitor(jobject object, bool enter)
{
    // Each enter needs an exit on the same object from the same thread, or other threads stay
    // locked out.
    if (enter)
        env_->MonitorEnter(object);
    else
        env_->MonitorExit(object);
}

jclass java_object::find_class(const char* name)
{
    if (!name)
        return nullptr;
    // The runtime warns about (and will refuse) the descriptor form.
    std::string plain = plain_class_name(name);
    return clean_lookup(*this, env_, [&] { return env_->FindClass(plain.c_str()); });
}

jclass java_object::get_object_class(jobject object)
{
    if (!object)
        return nullptr;
    // The result is a new local reference, made on each call. ensure_class avoids repeats for the
    // stored object by keeping it.
    return clean_lookup(*this, env_, [&] { return env_->GetObjectClass(object); });
}

jclass java_object::get_superclass(jclass cls)
{
    // JNI gives null for java.lang.Object and for interfaces, so null does not have to mean a
    // failure.
    return cls ? env_->GetSuperclass(cls) : nullptr;
}

java_object* java_object::wrap_object(jobject object)
{
    // The new access shares this one's environment, and its class is looked up right away instead
    // of on first need.
    return new java_object(env_, object, get_object_class(object));
}

void java_object::notify_all(jobject object)
{
    if (!object)
        return;
    jclass cls = env_->GetObjectClass(object);
    // The method id stays valid without the class reference, because the object itself keeps its
    // class loaded.
    jmethodID method = env_->GetMethodID(cls, "notifyAll", "()V");
    env_->DeleteLocalRef(cls);  // ours alone, never seen by the caller
    // The exception check comes first, since calling a Java method with an exception pending is
    // not allowed in JNI.
    if (!note_exception() && method) {
        env_->CallVoidMethod(object, method);
        note_exception();
    }
}

jfieldID java_object::get_field_id(jclass cls, const char* name, const char* signature)
{
    // JNI does not accept null for these, so the null that a failed class lookup returned ends
    // here as a null id.
    if (!cls || !name || !signature)
        return nullptr;
    return clean_lookup(*this, env_, [&] { return env_->GetFieldID(cls, name, signature); });
}

jfieldID java_object::get_static_field_id(jclass cls, const char* name, const char* signature)
{
    if (!cls || !name || !signature)
        return nullptr;
    return clean_lookup(*this, env_, [&] { return env_->GetStaticFieldID(cls, name, signature); });
}

jmethodID java_object::get_method_id(jclass cls, const char* name, const char* signature,
                                     jclass* class_out)
{
    // The class is handed back as given, before any check and even when the lookup fails. It is
    // not the superclass that may declare the method.
    if (class_out)
        *class_out = cls;
    if (!cls || !name || !signature)
        return nullptr;
    return clean_lookup(*this, env_, [&] { return env_->GetMethodID(cls, name, signature); });
}

jmethodID java_object::get_static_method_id(jclass cls, const char* name, const char* signature,
                                            jclass* class_out)
{
    if (class_out)
        *class_out = cls;
    if (!cls || !name || !signature)
        return nullptr;
    return clean_lookup(*this, env_, [&] { return env_->GetStaticMethodID(cls, name, signature); });
}

bool java_object::is_assignable_from(jclass cls1, jclass cls2)
{
    return env_->IsAssignableFrom(cls1, cls2) == JNI_TRUE;
}

jthrowable java_object::exception_occurred()
{
    return env_->ExceptionOccurred();
}

void java_object::exception_clear()
{
    env_->ExceptionClear();
}

jthrowable java_object::throw_object(jthrowable throwable)
{
    if (!throwable)
        return nullptr;
    // Throw returns 0 on success, which becomes null here; a failed throw gives the throwable
    // back.
    return env_->Throw(throwable) == 0 ? nullptr : throwable;
}

jobject java_object::alloc_object(jclass cls)
{
    // No Java constructor runs, so fields hold zero or null until the caller invokes <init>, as
    // new_java_exception does.
    return cls ? env_->AllocObject(cls) : nullptr;
}

bool java_object::is_same_object(jobject a, jobject b)
{
    // References to one object can differ as pointers, so == would not do. Two nulls count as the
    // same.
    return env_->IsSameObject(a, b) == JNI_TRUE;
}

// A wide word holds the value's own 64 bits.
double java_object::double_from_word(wide_word word)
{
    double value;
    // Copies the bits without converting the number: the word 0x4000000000000000 gives 2.0, not a
    // huge value.
    std::memcpy(&value, &word, sizeof value);
    return value;
}

void java_object::store_double(wide_word* location, double value)
{
    std::memcpy(location, &value, sizeof value);
}

jlong java_object::long_from_word(wide_word word)
{
    return word;
}

void java_object::store_long(wide_word* location, jlong value)
{
    *location = value;
}

// Defines the getter and setter of one type for instance fields. JNI must not be given a null
// object or id, so a getter returns Type(), which is zero or null, and a setter does nothing.
#define NUV_INSTANCE_FIELD(Name, JniName, Type)                                   \
    Type java_object::get_##Name##_field(jfieldID field)                          \
    {                                                                             \
        return object_ && field ? env_->Get##JniName##Field(object_, field) : Type(); \
    }                                                                             \
    void java_object::set_##Name##_field(jfieldID field, Type value)              \
    {                                                                             \
        if (object_ && field)                                                     \
            env_->Set##JniName##Field(object_, field, value);                     \
    }

// The static pair tests class_ and does not look it up. An access built with a null class reads
// zeros here until ensure_class has run.
#define NUV_STATIC_FIELD(Name, JniName, Type)                                          \
    Type java_object::get_static_##Name##_field(jfieldID field)                        \
    {                                                                                  \
        return class_ && field ? env_->GetStatic##JniName##Field(class_, field) : Type(); \
    }                                                                                  \
    void java_object::set_static_##Name##_field(jfieldID field, Type value)            \
    {                                                                                  \
        if (class_ && field)                                                           \
            env_->SetStatic##JniName##Field(class_, field, value);                     \
    }

// The list of types, given the macro to apply to each. One more entry yields both an instance pair
// and a static pair, and the class must declare all four functions.
#define NUV_FIELDS(Macro)                 \
    Macro(boolean, Boolean, jboolean)     \
    Macro(object, Object, jobject)        \
    Macro(byte, Byte, jbyte)              \
    Macro(char, Char, jchar)              \
    Macro(short, Short, jshort)           \
    Macro(int, Int, jint)                 \
    Macro(long, Long, jlong)              \
    Macro(double, Double, jdouble)        \
    Macro(float, Float, jfloat)

NUV_FIELDS(NUV_INSTANCE_FIELD)
NUV_FIELDS(NUV_STATIC_FIELD)

#define NUV_ARRAY_REGION(Name, JniName, Type)                                                 \
    void java_object::get_##Name##_array_region(jarray array, jint start, jint count, Type* to) \
    {                                                                                         \
        if (array)                                                                            \
            env_->Get##JniName##ArrayRegion(static_cast<Type##Array>(array), start, count, to); \
    }                                                                                         \
    void java_object::set_##Name##_array_region(jarray array, jint start, jint count,         \
                                                const Type* from)                             \
    {                                                                                         \
        if (array)                                                                            \
            env_->Set##JniName##ArrayRegion(static_cast<Type##Array>(array), start, count, from); \
    }

NUV_ARRAY_REGION(byte, Byte, jbyte)
NUV_ARRAY_REGION(char, Char, jchar)
NUV_ARRAY_REGION(short, Short, jshort)
NUV_ARRAY_REGION(int, Int, jint)
NUV_ARRAY_REGION(long, Long, jlong)
NUV_ARRAY_REGION(float, Float, jfloat)
NUV_ARRAY_REGION(double, Double, jdouble)
NUV_ARRAY_REGION(boolean, Boolean, jboolean)

jobject java_object::get_object_array_element(jarray array, jint index)
{
    // An index outside the array returns null with an ArrayIndexOutOfBoundsException pending, so
    // null alone does not tell a failure from an empty slot.
    return array ? env_->GetObjectArrayElement(static_cast<jobjectArray>(array), index) : nullptr;
}

void java_object::set_object_array_element(jarray array, jint index, jobject value)
{
    // The runtime may refuse the value with an ArrayStoreException, which stays pending for the
    // caller.
    if (array)
        env_->SetObjectArrayElement(static_cast<jobjectArray>(array), index, value);
}

jint java_object::get_array_length(jarray array)
{
    return array ? env_->GetArrayLength(array) : 0;
}

jint java_object::get_string_length(jstring string)
{
    return env_->GetStringLength(string);
}

void java_object::get_string_region(jstring string, jint start, jint count, jchar* to)
{
    // Gives access to all the units of the string, whatever range is wanted. The caller must keep
    // start and count inside the string's length.
    const jchar* units = env_->GetStringChars(string, nullptr);
    if (!units) {
        // Nothing was copied. Callers know that by the pending exception
        // (the runtime's OutOfMemoryError), so there must be one.
        if (!note_exception()) {
            // FindClass is called directly, without clean_lookup, so if even this class cannot be
            // found its exception remains and the caller still sees one.
            jclass oom = env_->FindClass("java/lang/OutOfMemoryError");
            if (oom)
                env_->ThrowNew(oom, nullptr);
        }
        return;
    }
    // A zero or negative count copies nothing; turned into size_t, a negative one would become
    // enormous.
    if (count > 0)
        std::memcpy(to, units + start, static_cast<size_t>(count) * sizeof(jchar));
    // Needed on every path where the units were obtained, including an empty range, or the copy or
    // pin would be held on.
    env_->ReleaseStringChars(string, units);
}

jstring java_object::new_string(const jchar* units, jint count)
{
    // The count sets the length, so the units need no terminator and may contain zeros.
    return env_->NewString(units, count);
}

jarray java_object::new_array(const char* element_type, jint length)
{
    if (!element_type)
        return nullptr;
    // The first letter alone picks the kind. "I" with length 3 makes an int[3]; "[I" makes an
    // int[3][] whose three elements are null. Letters not listed, such as 'V', give null with no
    // exception raised here.
    switch (element_type[0]) {
    case 'Z': return env_->NewBooleanArray(length);
    case 'B': return env_->NewByteArray(length);
    case 'C': return env_->NewCharArray(length);
    case 'S': return env_->NewShortArray(length);
    case 'I': return env_->NewIntArray(length);
    case 'J': return env_->NewLongArray(length);
    case 'F': return env_->NewFloatArray(length);
    case 'D': return env_->NewDoubleArray(length);
    case 'L':
    case '[': {
        // Not the lookup rule: a missing class leaves its exception pending.
        // The descriptor form loses its envelope as in find_class.
        jclass cls = env_->FindClass(plain_class_name(element_type).c_str());
        // Creating the array with an exception pending is not allowed, so the procedure stops and
        // leaves it for the caller.
        if (note_exception() || !cls)
            return nullptr;
        jobjectArray array = env_->NewObjectArray(length, cls, nullptr);
        note_exception();
        env_->DeleteLocalRef(cls);  // ours alone, never seen by the caller
        return array;
    }
    default: return nullptr;
    }
}

void java_object::delete_local_ref(jobject object)
{
    if (object)
        env_->DeleteLocalRef(object);
}

// Defines the instance and static call of one result type. A nonzero entered means the caller
// already holds the begin_access bracket, so it is neither opened nor closed here. If the Java
// method throws, the result has no meaning and the caller must check for the exception.
#define NUV_CALL(Name, JniName, Type)                                                       \
    Type java_object::call_##Name##_method(jobject object, jmethodID method, const jvalue* args, \
                                           int entered)                                     \
    {                                                                                       \
        if (!entered)                                                                       \
            begin_access();                                                                 \
        Type result = env_->Call##JniName##MethodA(object, method, args);                   \
        note_exception();                                                                   \
        if (!entered)                                                                       \
            end_access();                                                                   \
        return result;                                                                      \
    }                                                                                       \
    Type java_object::call_static_##Name##_method(jclass cls, jmethodID method,             \
                                                  const jvalue* args, int entered)          \
    {                                                                                       \
        if (!entered)                                                                       \
            begin_access();                                                                 \
        Type result = env_->CallStatic##JniName##MethodA(cls, method, args);                \
        note_exception();                                                                   \
        if (!entered)                                                                       \
            end_access();                                                                   \
        return result;                                                                      \
    }

// Void is absent from this list because the macro stores a result; the two void calls are written
// out below.
NUV_CALL(int, Int, jint)
NUV_CALL(double, Double, jdouble)
NUV_CALL(byte, Byte, jbyte)
NUV_CALL(char, Char, jchar)
NUV_CALL(short, Short, jshort)
NUV_CALL(long, Long, jlong)
NUV_CALL(float, Float, jfloat)
NUV_CALL(boolean, Boolean, jboolean)
NUV_CALL(object, Object, jobject)

void java_object::call_void_method(jobject object, jmethodID method, const jvalue* args, int entered)
{
    if (!entered)
        begin_access();
    // Constructors also come this way, with the id of <init> and an object from alloc_object.
    env_->CallVoidMethodA(object, method, args);
    note_exception();
    if (!entered)
        end_access();
}

void java_object::call_static_void_method(jclass cls, jmethodID method, const jvalue* args,
                                          int entered)
{
    if (!entered)
        begin_access();
    env_->CallStaticVoidMethodA(cls, method, args);
    note_exception();
    if (!entered)
        end_access();
}

int java_object::begin_access()
{
    // Plain JNI needs no preparation around a call, so the bracket does no work and reports the
    // constant 1.
    return 1;
}

int java_object::end_access()
{
    return 1;
}
