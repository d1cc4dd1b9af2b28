// Test-only natives of nuvtest.FilesProbe: they hand streams to Java the way
// the file and device natives do, so the Java tests drive NativeStream over
// them. Never part of java_nuv64.dll.
#include <jni.h>

#include "bridge/java_strings.h"
#include "bridge/native_frame.h"
#include "bridge/native_handle.h"
#include "core/terror.h"
#include "files/file_stream.h"

extern "C" {

// A FileRandomStream opened on the path with the mode string, at position
// 0; 0 when the open fails.
JNIEXPORT jint JNICALL Java_nuvtest_FilesProbe_openFileStream(JNIEnv* env, jclass cls, jstring path, jstring mode)
{
    static_frame frame(env, cls);
    java_string_text p(frame, path);
    if (p.failed)
        return 0;
    java_string_text m(frame, mode);
    if (m.failed)
        return 0;
    auto* stream = new FileRandomStream;
    if (!stream->open(p.view(), m.view()) || !stream->setPosition(0)) {
        release(stream);
        return 0;
    }
    return native_handle_of(stream);
}

// A window of the stream given: a stream without a length or a position.
JNIEXPORT jint JNICALL Java_nuvtest_FilesProbe_partialStream(JNIEnv*, jclass, jint source, jlong start,
                                                            jlong limit)
{
    tref_ptr<trandom_stream> s = native_object_as<trandom_stream>(source);
    if (!s)
        return 0;
    return native_handle_of(s->getPartialStream(start, limit));
}

// The handle of a living object that is no stream.
JNIEXPORT jint JNICALL Java_nuvtest_FilesProbe_otherObject(JNIEnv*, jclass)
{
    static terror* kept = new terror("not a stream");
    return native_handle_of(kept);
}

// Whether the handle still names a living object of any kind.
JNIEXPORT jboolean JNICALL Java_nuvtest_FilesProbe_namesObject(JNIEnv*, jclass, jint handle)
{
    tref_object* object = native_object_of(handle);
    release(object);
    return object ? JNI_TRUE : JNI_FALSE;
}

} // extern "C"
