// RapiFile.fileStream: a device file opened as a stream for NativeStream.
#include <windows.h>

#include "bridge/java_exceptions.h"
#include "bridge/java_strings.h"
#include "bridge/native_frame.h"
#include "bridge/native_handle.h"
#include "rapi/device_calls.h"
#include "rapi/rapi_binding.h"
#include "rapi/rapi_file_stream.h"

extern "C" {

// Returns a handle that stands for the open stream, or 0. Once the path and mode have been
// converted, a failure to open also throws RapiException.
JNIEXPORT jint JNICALL Java_nuv_net_rapi_RapiFile_fileStream(JNIEnv* env, jclass cls, jobject file,
                                                             jstring modeString)
{
    static_frame frame(env, cls);
    tunicode_buffer path;
    bool names_nothing = false;
    if (!device_path_of(frame, file, path, names_nothing))
        return 0;
    java_string_text mode(frame, modeString);
    if (mode.failed)
        return 0;
    if (!rapiLoaded) {
        throw_terror(frame, rapi_exception_class, nullptr);
        return 0;
    }
    tref_ptr<RapiFileRandomStream> stream(new RapiFileRandomStream());
    // A null path makes open fail with its missing-file error, so a nameless file needs no
    // separate error here.
    if (stream->open(names_nothing ? nullptr : path.text(), mode.view())) {
        native_handle handle = native_handle_of(stream.get());
        if (handle != 0) {
            // From here the returned handle keeps the stream alive. Without the detach, tref_ptr
            // would release the stream on return and leave Java with a dead handle.
            stream.detach();
            return handle;
        }
        // The device file did open, but no handle could be made for it, so it is closed and the
        // error text is set by hand.
        stream->close();
        stream->setErrorText("Could not open that file.");
    }
    terror* error = stream->takeError();
    throw_terror(frame, rapi_exception_class, error);
    release(error);
    return 0;
}

}
