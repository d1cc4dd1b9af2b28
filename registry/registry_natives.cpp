// The natives of nuv.sys.registry.RegistryKey. Each builds a key object
// from the Java object's fields, does one operation and deletes the key;
// without a key it gives its failure value and throws nothing.
#include <jni.h>

#include <memory>

#include "bridge/java_exceptions.h"
#include "bridge/java_strings.h"
#include "bridge/native_frame.h"
#include "registry/registry_java.h"

namespace {

// The frame and the key of one call; the key goes before the frame.
struct key_call {
    // The key is built from the Java fields read through the frame, and is null when no key can be
    // had, so a native tests call.key before it uses it.
    key_call(JNIEnv* env, jobject self) : frame(env, self), key(registry_key_from_java(frame)) {}

    // Must stay declared before key: members are built in declaration order, and the initialiser
    // of key already reads through this frame.
    instance_frame frame;
    std::unique_ptr<tregistry_key> key;
};

// The view borrows the string's bytes, so the reference on text must be held for as long as the
// view is used. The cast only serves to call utf8_text on a const pointer.
text_view view_of(const tconstant_string* text)
{
    return text_view(const_cast<tconstant_string*>(text)->utf8_text(), text->utf8_length());
}

// Bits of the options of getSubKeys, to be combined: 0 gives names in ascending order ignoring
// case, 6 gives names descending with case respected. With both array bits set (24) the longs win,
// as they are tested first.
enum : jint {
    keys_unsorted = 1,
    keys_case_sensitive = 2,
    keys_descending = 4,
    keys_as_ints = 8,
    keys_as_longs = 16,
};

// The names as a String array; releases them.
jobject sub_key_names(key_call& call, tptr_buffer& names, int32_t m)
{
    object_access& java = call.frame;
    jarray array = java.new_array("Ljava/lang/String;", m);
    if (array) {
        for (int32_t i = 0; i < m; ++i) {
            jstring name = new_java_string(java, view_of(static_cast<tconstant_string*>(names.items()[i])));
            if (!name)
                break;
            java.set_object_array_element(array, i, name);
            // One element's reference at a time, whatever the count.
            java.delete_local_ref(name);
            if (exception_pending(java))
                break;
        }
    }
    for (int32_t i = 0; i < m; ++i)
        release(static_cast<tconstant_string*>(names.items()[i]));
    return array;
}

} // namespace

extern "C" {

// Tells whether a key can be had from the fields at this moment. Nothing is kept for the next
// call, so a later operation may still find the key gone.
JNIEXPORT jboolean JNICALL Java_nuv_sys_registry_RegistryKey_checkValid(JNIEnv* env, jobject self)
{
    key_call call(env, self);
    return call.key ? JNI_TRUE : JNI_FALSE;
}

// 0 means either a key without values or no key at all; checkValid tells the two apart.
JNIEXPORT jint JNICALL Java_nuv_sys_registry_RegistryKey_getValueCount(JNIEnv* env, jobject self)
{
    key_call call(env, self);
    return call.key ? call.key->get_value_count() : 0;
}

JNIEXPORT jint JNICALL Java_nuv_sys_registry_RegistryKey_getSubKeyCount(JNIEnv* env, jobject self)
{
    key_call call(env, self);
    return call.key ? call.key->get_sub_key_count() : 0;
}

JNIEXPORT jstring JNICALL Java_nuv_sys_registry_RegistryKey_getSubKey(JNIEnv* env, jobject self, jint index)
{
    key_call call(env, self);
    if (!call.key)
        return nullptr;
    tutf_buffer name;
    // The two failures differ for the caller: without a key the result is a plain null, while an
    // index that gives no name also goes to throw_index_error.
    if (!call.key->get_sub_key_name(index, name)) {
        throw_index_error(call.frame, index);
        return nullptr;
    }
    return new_java_string(call.frame, text_view(name.text(), static_cast<int32_t>(name.length())));
}

JNIEXPORT jobject JNICALL Java_nuv_sys_registry_RegistryKey_getSubKeys(JNIEnv* env, jobject self,
                                                                       jint options)
{
    key_call call(env, self);
    if (!call.key)
        return nullptr;
    object_access& java = call.frame;
    bool ignore_case = !(options & keys_case_sensitive);
    bool descending = (options & keys_descending) != 0;
    bool unsorted = (options & keys_unsorted) != 0;
    if (!(options & (keys_as_longs | keys_as_ints))) {
        tptr_buffer names;
        int32_t m = call.key->sorted_sub_key_names(names, ignore_case, descending, unsorted);
        return sub_key_names(call, names, m);
    }
    tint_buffer indexes;
    int32_t n = call.key->sorted_sub_key_indexes(indexes, ignore_case, descending, unsorted);
    if (options & keys_as_longs) {
        jarray array = java.new_array("J", n);
        if (!array)
            return nullptr;
        for (int32_t i = 0; i < n; ++i) {
            jlong index = indexes.items()[i];
            java.set_long_array_region(array, i, 1, &index);
        }
        return array;
    }
    jarray array = java.new_array("I", n);
    if (array && n > 0)
        java.set_int_array_region(array, 0, n, reinterpret_cast<const jint*>(indexes.items()));
    return array;
}

JNIEXPORT jboolean JNICALL Java_nuv_sys_registry_RegistryKey_getIndexedValue(JNIEnv* env, jobject self,
                                                                              jint index, jobject value)
{
    key_call call(env, self);
    if (!call.key)
        return JNI_FALSE;
    registry_value record;
    if (!call.key->get_indexed_value(index, record)) {
        throw_index_error(call.frame, index);
        return JNI_FALSE;
    }
    // The caller gave an index and so has no Java string for the name; null goes in its place,
    // while getNamedValue passes on the string it was given.
    return registry_value_to_java(call.frame, value, nullptr, record) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_nuv_sys_registry_RegistryKey_getNamedValue(JNIEnv* env, jobject self,
                                                                            jstring name, jobject value)
{
    key_call call(env, self);
    if (!call.key)
        return JNI_FALSE;
    java_string_text text(call.frame, name);
    if (text.failed)
        return JNI_FALSE;
    registry_value record;
    // A name that isn't there is an ordinary false here, without the index error of
    // getIndexedValue.
    if (!call.key->get_named_value(text.view(), record))
        return JNI_FALSE;
    return registry_value_to_java(call.frame, value, name, record) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_nuv_sys_registry_RegistryKey_setAStringValue(JNIEnv* env, jobject self,
                                                                              jstring name, jstring value,
                                                                              jboolean expanding)
{
    key_call call(env, self);
    if (!call.key)
        return JNI_FALSE;
    java_string_text name_text(call.frame, name);
    if (name_text.failed)
        return JNI_FALSE;
    // Both texts are converted before the registry is touched, so a failed conversion leaves the
    // old value as it was.
    java_string_text value_text(call.frame, value);
    if (value_text.failed)
        return JNI_FALSE;
    return call.key->set_string_value(name_text.view(), value_text.view(), expanding != JNI_FALSE)
               ? JNI_TRUE
               : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_nuv_sys_registry_RegistryKey_setABinaryValue(JNIEnv* env, jobject self,
                                                                              jstring name, jbyteArray data)
{
    key_call call(env, self);
    if (!call.key)
        return JNI_FALSE;
    object_access& java = call.frame;
    java_string_text name_text(java, name);
    if (name_text.failed)
        return JNI_FALSE;
    tbyte_buffer bytes;
    // A null array counts as an empty one: both go on with n = 0 and ask for a value of no bytes.
    jint n = data ? java.get_array_length(data) : 0;
    if (n > 0) {
        void* room = bytes.ensure(static_cast<uint32_t>(n));
        if (!room)
            return JNI_FALSE;
        java.get_byte_array_region(data, 0, n, static_cast<jbyte*>(room));
        // Checked before the write, so that a failed copy never stores a half-filled buffer.
        if (exception_pending(java))
            return JNI_FALSE;
    }
    return call.key->set_binary_value(name_text.view(), bytes.data, n) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_nuv_sys_registry_RegistryKey_setAnIntValue(JNIEnv* env, jobject self,
                                                                            jstring name, jint value)
{
    key_call call(env, self);
    if (!call.key)
        return JNI_FALSE;
    java_string_text name_text(call.frame, name);
    if (name_text.failed)
        return JNI_FALSE;
    return call.key->set_int_value(name_text.view(), value) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_nuv_sys_registry_RegistryKey_deleteAValue(JNIEnv* env, jobject self,
                                                                           jstring name)
{
    key_call call(env, self);
    if (!call.key)
        return JNI_FALSE;
    java_string_text name_text(call.frame, name);
    if (name_text.failed)
        return JNI_FALSE;
    return call.key->delete_value(name_text.view()) ? JNI_TRUE : JNI_FALSE;
}

// The key is removed through its parent, so this gives false for a root as well as when there is
// no key.
JNIEXPORT jboolean JNICALL Java_nuv_sys_registry_RegistryKey_deleteAKey(JNIEnv* env, jobject self)
{
    key_call call(env, self);
    return call.key && call.key->delete_this_key() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_nuv_sys_registry_RegistryKey_finalize(JNIEnv* env, jobject self)
{
    // Only the frame is set up, without a key: key objects live for a single native call and hold
    // no open handle, so none is left to close here.
    instance_frame frame(env, self);
}

}
