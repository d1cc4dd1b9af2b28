// The frame of an exported function: a java_object on its stack for the
// function's JNI arguments, inside the access bracket for its whole life.
// Class references taken for the call are local references; the runtime
// frees them when the function returns.
#ifndef NUV_BRIDGE_NATIVE_FRAME_H
#define NUV_BRIDGE_NATIVE_FRAME_H

#include "bridge/java_object.h"

class native_frame : public java_object {
public:
    ~native_frame() override { end_access(); }

protected:
    native_frame(JNIEnv* env, jobject object, jclass cls) : java_object(env, object, cls)
    {
        begin_access();
    }
};

// An instance native: the object is `this`, the class its class (taken now
// by the lookup rule; a null `this` leaves it null without calling Java).
class instance_frame : public native_frame {
public:
    instance_frame(JNIEnv* env, jobject self) : native_frame(env, self, nullptr) { ensure_class(); }
};

// A static native: no object, the class whose method was called (null when
// the native uses neither).
class static_frame : public native_frame {
public:
    explicit static_frame(JNIEnv* env, jclass cls = nullptr) : native_frame(env, nullptr, cls) {}
};

#endif
