// The native of nuv.sys.registry.RegistryProcess.
#include <jni.h>

#include "bridge/java_exceptions.h"
#include "bridge/native_frame.h"
#include "files/process_op.h"
#include "files/tprocess.h"

// Carries out one operation on the process a handle names and turns its outcome into a Java result
// or exception. process_op does the work without any JNI call and reports through a
// process_op_outcome; the exported native opens the frame, calls it and throws what the outcome
// asks for. By then process_op has returned and its own reference to the process is gone.
process_op_outcome process_op(native_handle handle, int32_t op)
{
    process_op_outcome outcome;
    // The call's own reference keeps the object, its monitor and its waiter
    // alive for the whole call, whatever other threads give back meanwhile.
    tref_ptr<tprocess> process = native_object_as<tprocess>(handle);
    // A process whose Java reference was given back counts as none, even while another holder
    // keeps the object alive.
    if (!process || process->released_by_java())
        return outcome;
    switch (op) {
    case -1:
        if (process->take_java_reference())
            release(process.get());
        break;
    case 0:
        process->destroy();
        break;
    case 1: {
        int32_t code = 0;
        bool interrupted = false;
        // A wait that fails without being interrupted leaves the outcome at 0 with no exception.
        if (process->waitFor(-1, code, interrupted))
            outcome.result = code;
        else if (interrupted)
            outcome.exception = process_op_exception::interrupted;
        break;
    }
    case 2: {
        int32_t code = 0;
        if (process->exitValue(code))
            outcome.result = code;
        else
            outcome.exception = process_op_exception::still_running;
        break;
    }
    default:
        break;
    }
    return outcome;
}

extern "C" JNIEXPORT jint JNICALL Java_nuv_sys_registry_RegistryProcess_processOp(JNIEnv* env, jclass cls,
                                                                             jint process, jint op)
{
    static_frame frame(env, cls);
    process_op_outcome outcome = process_op(process, op);
    switch (outcome.exception) {
    case process_op_exception::interrupted:
        throw_java_exception(frame, "Ljava/lang/InterruptedException;");
        return 0;
    case process_op_exception::still_running: {
        jthrowable exception = new_java_exception(frame, "Ljava/lang/IllegalThreadStateException;",
                                                  "Process still running.");
        // Making the exception can itself leave another one pending, which then stands instead of
        // being thrown over.
        if (exception && !exception_pending(frame))
            frame.throw_object(exception);
        if (exception)
            frame.delete_local_ref(exception);
        return 0;
    }
    case process_op_exception::none:
        break;
    }
    return outcome.result;
}
