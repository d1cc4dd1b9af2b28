// Test-only natives of nuvtest.StressProbe: the handle count of the process
// the DLL lives in, and the part of it the library keeps for reuse, for
// tests that look for leaked handles. Never part of java_nuv64.dll.
#include <jni.h>

#include "core/thread_registry.h"
#include "tests/win64/handle_count.h"

extern "C" {

// The process's open handles; -1 when the system cannot say.
JNIEXPORT jint JNICALL Java_nuvtest_StressProbe_handleCount(JNIEnv*, jclass)
{
    return process_handle_count();
}

// The events of the thread registry's free lists, which grow to the most
// threads ever inside monitors at once and are then reused.
JNIEXPORT jint JNICALL Java_nuvtest_StressProbe_pooledHandles(JNIEnv*, jclass)
{
    return pooled_wait_blocks();
}

} // extern "C"
