// The natives of nuv.net.rapi.Rapi that load the library and open and close
// the device connection.
#include <jni.h>

#include <new>

#include "bridge/java_exceptions.h"
#include "bridge/java_strings.h"
#include "bridge/native_frame.h"
#include "rapi/rapi_binding.h"

namespace {

const char rapi_exception[] = "Lnuv/net/rapi/RapiException;";

} // namespace

extern "C" {

// Null tells Java that the library loaded; a string is the reason it did not.
JNIEXPORT jstring JNICALL Java_nuv_net_rapi_Rapi_initLibrary(JNIEnv* env, jclass cls)
{
    static_frame frame(env, cls);
    if (loadRapiLibrary())
        return nullptr;
    jstring text = new_java_string(frame, "No RAPI library found.");
    // Tried only when the first string came back null with no exception pending, since making
    // strings under a pending exception is not allowed in JNI.
    if (!text && !exception_pending(frame))
        text = new_java_string(frame, "Could not initialize library!");
    return text;
}

JNIEXPORT void JNICALL Java_nuv_net_rapi_Rapi_connect(JNIEnv* env, jclass cls, jint timeout)
{
    static_frame frame(env, cls);
    terrorable holder;
    // On failure the reason is left in holder, which outlives the throw and so keeps the error
    // valid while it is used.
    if (!rapiConnect(static_cast<int64_t>(timeout), holder))
        throw_terror(frame, rapi_exception, holder.lastError);
}

JNIEXPORT void JNICALL Java_nuv_net_rapi_Rapi_close(JNIEnv* env, jclass cls)
{
    static_frame frame(env, cls);
    if (!rapiLoaded) {
        throw_terror(frame, rapi_exception, nullptr);
        return;
    }
    // Only E_FAIL is reported, as a missing connection; other results return to Java without an
    // exception.
    if (rapiFunctions.CeRapiUninit() == E_FAIL) {
        terror not_connected(text_view("RAPI not connected."));
        throw_terror(frame, rapi_exception, &not_connected);
    }
}

}
