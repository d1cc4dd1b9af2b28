// Test-only natives of nuvtest.FrameProbe: the call frame, strings,
// exceptions and native handles as the DLL's natives use them.
#include <jni.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bridge/java_exceptions.h"
#include "bridge/java_field_method.h"
#include "bridge/java_strings.h"
#include "bridge/native_frame.h"
#include "bridge/native_handle.h"
#include "core/terror.h"
#include "core/twin32.h"

namespace {

// An object carries this mark from construction until its destructor replaces it with dead_mark.
// tag_of compares it to notice an object that is already destroyed.
constexpr unsigned alive_mark = 0x11ce5eed;
constexpr unsigned dead_mark = 0xdeadbeef;

// Guards live_probe_objects and reached_dead_object, which objects and natives may touch from
// several threads.
tcritical_section probe_lock;
int live_probe_objects = 0;
bool reached_dead_object = false;
// The reference count seen after the last throwing call, or -1 when there was no error object.
int32_t last_error_count = -1;

// Counts its own instances, so a test can tell whether the last reference to an object is really
// gone. The count rises in the constructor and falls in the destructor, both under probe_lock.
class probe_object : public tref_object {
public:
    explicit probe_object(int tag) : tag(tag)
    {
        tsection_guard guard(probe_lock);
        ++live_probe_objects;
    }
    ~probe_object() override
    {
        // The mark changes before the count goes down, so an object no longer counted as live
        // doesn't carry the alive mark either.
        mark = dead_mark;
        tsection_guard guard(probe_lock);
        --live_probe_objects;
    }
    int tag;
    unsigned mark = alive_mark;
};

// A second kind of object, so that a valid handle can lead to something that is not a
// probe_object.
class other_object : public tref_object {};

// Gives the tag, -1 when the handle leads to no probe_object, or -2 when the mark is wrong. Tests
// should use tags of 0 or more to keep the three cases apart.
int tag_of(native_handle handle)
{
    tref_ptr<probe_object> object = native_object_as<probe_object>(handle);
    if (!object)
        return -1;
    if (object->mark != alive_mark) {
        // The flag is never reset, so one hit in a run with many threads is still visible at the
        // end.
        tsection_guard guard(probe_lock);
        reached_dead_object = true;
        return -2;
    }
    return object->tag;
}

// The error a test asks for: 0 none, 1 without text, 2 with UTF-8 text,
// 3 with the text in its wide form only. Null as well when the text could
// not be read (an exception is then pending).
terror* make_error(object_access& access, int mode, jstring text)
{
    // The caller owns the error it gets and has to release it or pass it on. Since null also
    // stands for mode 0, callers ask exception_pending and don't judge by the pointer.
    switch (mode) {
    case 1:
        return new terror(text_view());
    case 2: {
        java_string_text utf8(access, text);
        if (utf8.failed)
            return nullptr;
        return new terror(utf8.view());
    }
    case 3: {
        // A null text counts as length 0 here and gives an error with an empty wide text, without
        // a call on the null string.
        jint n = text ? access.get_string_length(text) : 0;
        // The additional unit means that data() points to real storage even when the text is
        // empty.
        std::vector<jchar> units(static_cast<size_t>(n) + 1);
        if (n > 0)
            access.get_string_region(text, 0, n, units.data());
        if (exception_pending(access))
            return nullptr;
        // On Windows jchar and wchar_t are both 16 bits wide, so the units can be used as they
        // are.
        return new terror(new tconstant_string(reinterpret_cast<const wchar_t*>(units.data()), n));
    }
    default:
        return nullptr;
    }
}

std::string hex(const char* bytes, uint32_t n)
{
    std::string out;
    char two[3];
    for (uint32_t i = 0; i < n; ++i) {
        // Without the cast to unsigned char a negative char would be sign-extended: the byte c3
        // would print as ffffffc3 and be cut short in the three-byte buffer.
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(bytes[i]));
        out += two;
    }
    return out;
}

} // namespace

extern "C" {

// ---- strings

JNIEXPORT jstring JNICALL Java_nuvtest_FrameProbe_utf8Of(JNIEnv* env, jclass cls, jstring s)
{
    static_frame frame(env, cls);
    java_string_text text(frame, s);
    if (text.failed)
        return nullptr;
    // The suffix keeps a null string apart from an empty one, which has no bytes to show either.
    // An "é" gives "c3a9/text".
    std::string out = hex(text.text(), text.length()) + (text.is_null ? "/null" : "/text");
    return new_java_string(frame, text_view(out.c_str()));
}

JNIEXPORT jstring JNICALL Java_nuvtest_FrameProbe_roundTrip(JNIEnv* env, jclass cls, jstring s)
{
    static_frame frame(env, cls);
    java_string_text text(frame, s);
    if (text.failed)
        return nullptr;
    // Uses the view with its own length, so the text passes through UTF-8 and back in one call.
    return new_java_string(frame, text.view());
}

JNIEXPORT jstring JNICALL Java_nuvtest_FrameProbe_fromUtf8(JNIEnv* env, jclass cls, jbyteArray bytes)
{
    static_frame frame(env, cls);
    // A null array stands for a text_view without any text, which is a different case from an
    // array of length 0.
    if (!bytes)
        return new_java_string(frame, text_view());
    jint n = frame.get_array_length(bytes);
    // One byte more than needed, so an empty array still yields a valid pointer together with its
    // length of 0.
    std::vector<jbyte> data(static_cast<size_t>(n) + 1);
    frame.get_byte_array_region(bytes, 0, n, data.data());
    return new_java_string(frame, text_view(reinterpret_cast<const char*>(data.data()), n));
}

JNIEXPORT jstring JNICALL Java_nuvtest_FrameProbe_appendTexts(JNIEnv* env, jclass cls, jstring a, jobject o,
                                                            jstring b)
{
    static_frame frame(env, cls);
    tutf_buffer buffer;
    if (!append_java_string(buffer, frame, a))
        return nullptr;
    // The two string calls report failure by their result, but here only a pending Java exception
    // tells. It has to be checked before b is appended.
    append_object_text(frame, o, buffer);
    if (env->ExceptionCheck())
        return nullptr;
    if (!append_java_string(buffer, frame, b))
        return nullptr;
    // The length is given explicitly, so the end of the text is not searched for in the buffer.
    return new_java_string(frame, text_view(buffer.text(), static_cast<int32_t>(buffer.length())));
}

// ---- exceptions

JNIEXPORT jthrowable JNICALL Java_nuvtest_FrameProbe_newException(JNIEnv* env, jclass cls,
                                                                jstring descriptor, jstring message)
{
    static_frame frame(env, cls);
    java_string_text d(frame, descriptor);
    java_string_text m(frame, message);
    if (d.failed || m.failed)
        return nullptr;
    // A null message is replaced by a text_view without text; the descriptor is passed as given.
    return new_java_exception(frame, d.text(), m.is_null ? text_view() : m.view());
}

JNIEXPORT void JNICALL Java_nuvtest_FrameProbe_throwJava(JNIEnv* env, jclass cls, jstring descriptor)
{
    static_frame frame(env, cls);
    java_string_text d(frame, descriptor);
    if (d.failed)
        return;
    throw_java_exception(frame, d.text());
}

JNIEXPORT void JNICALL Java_nuvtest_FrameProbe_throwTerror(JNIEnv* env, jclass cls, jstring descriptor,
                                                         jint mode, jstring text)
{
    static_frame frame(env, cls);
    java_string_text d(frame, descriptor);
    if (d.failed)
        return;
    terror* error = make_error(frame, mode, text);
    // Asks for the exception and not for a null error, because a null error is a valid case that
    // throw_terror should get as well.
    if (exception_pending(frame))
        return;
    throw_terror(frame, d.text(), error);
    // throw_terror leaves the caller's reference alone, so the error still exists here. Its count
    // shows whether the call kept a reference of its own, and the release that follows gives ours
    // back.
    last_error_count = error ? error->reference_count() : -1;
    release(error);
}

JNIEXPORT void JNICALL Java_nuvtest_FrameProbe_throwIoError(JNIEnv* env, jclass cls, jint mode, jstring text,
                                                          jstring fallback)
{
    static_frame frame(env, cls);
    java_string_text f(frame, fallback);
    if (f.failed)
        return;
    terror* error = make_error(frame, mode, text);
    if (exception_pending(frame))
        return;
    add_ref(error);  // kept to see that the call takes the caller's reference
    // A null fallback is passed as a null pointer and not as an empty string, so both cases can be
    // tested.
    throw_io_error(frame, error, f.is_null ? nullptr : f.text());
    // Reading the count is possible only through the added reference, since the call has used up
    // the first one. The release below gives back the added one.
    last_error_count = error ? error->reference_count() : -1;
    release(error);
}

JNIEXPORT void JNICALL Java_nuvtest_FrameProbe_throwIndexError(JNIEnv* env, jclass cls, jint index)
{
    static_frame frame(env, cls);
    throw_index_error(frame, index);
}

// An exception is pending already: the procedures leave it as it is.
JNIEXPORT void JNICALL Java_nuvtest_FrameProbe_throwOverPending(JNIEnv* env, jclass cls)
{
    static_frame frame(env, cls);
    env->ThrowNew(env->FindClass("java/lang/IllegalStateException"), "first");
    throw_java_exception(frame, "Ljava/lang/RuntimeException;");
    // This error lives on the stack, which works because throw_terror doesn't take over the
    // reference. throw_io_error does take it and is therefore given null.
    terror error{text_view("second")};
    throw_terror(frame, "Ljava/io/IOException;", &error);
    throw_io_error(frame, nullptr, "third");
    throw_index_error(frame, 4);
}

JNIEXPORT jint JNICALL Java_nuvtest_FrameProbe_lastErrorCount(JNIEnv*, jclass)
{
    return last_error_count;
}

// ---- the frame

JNIEXPORT jboolean JNICALL Java_nuvtest_FrameProbe_frameSeesItself(JNIEnv* env, jobject self)
{
    instance_frame frame(env, self);
    // The object must be the very reference passed in, so == is right for it. The two class
    // references come from separate lookups and need is_same_object.
    return frame.object() == self && frame.object_class() &&
                   frame.is_same_object(frame.object_class(), frame.find_class("nuvtest/FrameProbe"))
               ? JNI_TRUE
               : JNI_FALSE;
}

// Frames without an object: an instance frame of a null `this` has no
// class; a static frame without a class finds no members.
JNIEXPORT jstring JNICALL Java_nuvtest_FrameProbe_framesWithoutObject(JNIEnv* env, jclass)
{
    std::string out;
    {
        // Each frame has its own block and ends before the next one begins. The pieces join to a
        // text such as "noclass 0 notfound clean".
        instance_frame frame(env, nullptr);
        out += frame.object_class() ? "class" : "noclass";
        out += read_native_object_field(frame) == 0 ? " 0" : " handle";
    }
    {
        static_frame frame(env);
        java_field_method field(frame, "nativeObject:I");
        out += field.found() ? " found" : " notfound";
        // Looks at the exception state after the failed lookup, so a lookup that answers
        // "notfound" but leaves an exception behind is noticed.
        out += env->ExceptionCheck() ? " pending" : " clean";
    }
    static_frame frame(env);
    return new_java_string(frame, text_view(out.c_str()));
}

JNIEXPORT void JNICALL Java_nuvtest_FrameProbe_adopt(JNIEnv* env, jobject self, jint handle)
{
    instance_frame frame(env, self);
    // Only stores the number in the Java object's field; no reference is added for it here.
    write_native_object_field(frame, handle);
}

JNIEXPORT jint JNICALL Java_nuvtest_FrameProbe_ownTag(JNIEnv* env, jobject self)
{
    instance_frame frame(env, self);
    return tag_of(read_native_object_field(frame));
}

JNIEXPORT jint JNICALL Java_nuvtest_FrameProbe_tagOfField(JNIEnv* env, jclass cls, jobject holder)
{
    static_frame frame(env, cls);
    // A static native's frame has no object to read from, so the holder gets a wrapper of its own,
    // through which its field is read.
    std::unique_ptr<java_object> wrapper(frame.wrap_object(holder));
    return tag_of(read_native_object_field(*wrapper));
}

// ---- native handles

JNIEXPORT jint JNICALL Java_nuvtest_FrameProbe_makeObject(JNIEnv*, jclass, jint tag)
{
    // The creation reference goes to the Java side with the handle.
    return native_handle_of(new probe_object(tag));
}

JNIEXPORT jint JNICALL Java_nuvtest_FrameProbe_makeOther(JNIEnv*, jclass)
{
    // A handle made here is valid, yet tag_of answers -1 for it because the object has the wrong
    // type.
    return native_handle_of(new other_object);
}

JNIEXPORT jint JNICALL Java_nuvtest_FrameProbe_tagOf(JNIEnv*, jclass, jint handle)
{
    return tag_of(handle);
}

JNIEXPORT jint JNICALL Java_nuvtest_FrameProbe_handleAgain(JNIEnv*, jclass, jint handle)
{
    // The tref_ptr takes charge of the reference that native_object_of adds and gives it back on
    // return, so going from handle to object and back leaves the count as it was.
    tref_ptr<tref_object> object(native_object_of(handle));
    return native_handle_of(object.get());
}

// Gives back the Java side's reference.
JNIEXPORT jboolean JNICALL Java_nuvtest_FrameProbe_dropObject(JNIEnv*, jclass, jint handle)
{
    tref_object* object = native_object_of(handle);
    if (!object)
        return JNI_FALSE;
    // Two references go: the one native_object_of added for this call, and the creation reference
    // that makeObject handed to Java. With a single release the object would stay alive for good.
    release(object);
    release(object);
    return JNI_TRUE;
}

JNIEXPORT jint JNICALL Java_nuvtest_FrameProbe_liveObjects(JNIEnv*, jclass)
{
    // Takes the lock, as objects may be created or destroyed on other threads while the count is
    // read.
    tsection_guard guard(probe_lock);
    return live_probe_objects;
}

JNIEXPORT jboolean JNICALL Java_nuvtest_FrameProbe_reachedDeadObject(JNIEnv*, jclass)
{
    tsection_guard guard(probe_lock);
    return reached_dead_object ? JNI_TRUE : JNI_FALSE;
}

}
