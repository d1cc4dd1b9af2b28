// Test-only natives of nuvtest.SerialProbe: the SerialPort natives never let
// go of a port, so these stand for a Java side that drops one, and show
// what the link collector then frees. Never part of java_nuv64.dll.
#include <jni.h>

#include "bridge/native_handle.h"
#include "serial/serial_port.h"
#include "serial/sp_stream.h"

extern "C" {

// Gives back the reference the Java side holds under the port's handle.
JNIEXPORT jboolean JNICALL Java_nuvtest_SerialProbe_dropPort(JNIEnv*, jclass, jint handle)
{
    tref_ptr<tserial_port> port = native_object_as<tserial_port>(handle);
    if (!port)
        return JNI_FALSE;
    release(port.get());
    return JNI_TRUE;
}

// The handle of the port's stream, with a reference held for Java; 0 when
// the port has none to give.
JNIEXPORT jint JNICALL Java_nuvtest_SerialProbe_takeStream(JNIEnv*, jclass, jint handle)
{
    tref_ptr<tserial_port> port = native_object_as<tserial_port>(handle);
    if (!port)
        return 0;
    spStream* stream = port->getStream();
    native_handle h = native_handle_of(stream);
    if (!h)
        release(stream);
    return h;
}

// Gives back the reference takeStream handed out.
JNIEXPORT jboolean JNICALL Java_nuvtest_SerialProbe_dropStream(JNIEnv*, jclass, jint handle)
{
    tref_ptr<spStream> stream = native_object_as<spStream>(handle);
    if (!stream)
        return JNI_FALSE;
    release(stream.get());
    return JNI_TRUE;
}

// One collection, as the collector thread runs it every second.
JNIEXPORT void JNICALL Java_nuvtest_SerialProbe_collect(JNIEnv*, jclass)
{
    run_link_collection();
}

// Whether the handle still names a living object.
JNIEXPORT jboolean JNICALL Java_nuvtest_SerialProbe_namesObject(JNIEnv*, jclass, jint handle)
{
    tref_object* object = native_object_of(handle);
    release(object);
    return object ? JNI_TRUE : JNI_FALSE;
}

} // extern "C"
