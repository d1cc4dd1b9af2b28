// Test-only DLL of the JVM bridge: exports that use the JNI table the way
// the real DLL may, and exports that misuse it on purpose so the bridge's
// failure reports can be seen.
#include <windows.h>
#include <jni.h>

#include <cstdio>
#include <cstring>
#include <string>

extern "C" {

// ---- nuvtest.BridgeProbe: well-behaved uses

JNIEXPORT jint JNICALL Java_nuvtest_BridgeProbe_add(JNIEnv*, jclass, jint a, jint b)
{
    return a + b;
}

// In the Windows x64 convention the first four parameters travel in registers by position, so
// after env and class only i and f do, f in XMM3; the rest come on the stack. Each parameter has a
// weight of its own in the sum, so one read from the wrong place changes the result.
JNIEXPORT jdouble JNICALL Java_nuvtest_BridgeProbe_mix(JNIEnv*, jclass, jint i, jfloat f, jdouble d, jlong j,
                                                      jfloat f2, jdouble d2, jbyte b, jchar c, jshort s,
                                                      jboolean z)
{
    // The second operand is a double, so the whole sum runs in double and cannot overflow an int.
    // With i=1, f=0.5, d=0.25, j=2, b=-1, c='A' (65), z true and the rest 0, the result is
    // 1067.75.
    return i + static_cast<double>(f) + d + static_cast<double>(j) + static_cast<double>(f2) + d2 + b + c + s
         + (z ? 1000 : 0);
}

// A float result comes back in XMM0, not in RAX as the integer results do.
JNIEXPORT jfloat JNICALL Java_nuvtest_BridgeProbe_half(JNIEnv*, jclass, jfloat f)
{
    return f / 2;
}

JNIEXPORT jlong JNICALL Java_nuvtest_BridgeProbe_triple(JNIEnv*, jclass, jlong a)
{
    // Needs all 64 bits both ways: 1LL << 32 gives 0x300000000, whose low half is 0.
    return a * 3;
}

JNIEXPORT jboolean JNICALL Java_nuvtest_BridgeProbe_not(JNIEnv*, jclass, jboolean z)
{
    // Any nonzero byte counts as true, and the result is exactly 0 or 1.
    return z ? JNI_FALSE : JNI_TRUE;
}

JNIEXPORT jchar JNICALL Java_nuvtest_BridgeProbe_nextChar(JNIEnv*, jclass, jchar c)
{
    // The addition is done in int and the cast wraps it, so 0xFFFF gives 0.
    return static_cast<jchar>(c + 1);
}

JNIEXPORT jbyte JNICALL Java_nuvtest_BridgeProbe_negate(JNIEnv*, jclass, jbyte b)
{
    // The cast keeps the low byte: 5 gives -5, while -128 becomes 128 in int and wraps back to
    // -128.
    return static_cast<jbyte>(-b);
}

JNIEXPORT jshort JNICALL Java_nuvtest_BridgeProbe_negateShort(JNIEnv*, jclass, jshort s)
{
    return static_cast<jshort>(-s);
}

// The double underscore starts the argument signature in a JNI export name. It tells this
// overload, taking an int, from the String one that follows.
JNIEXPORT jint JNICALL Java_nuvtest_BridgeProbe_over__I(JNIEnv*, jclass, jint i)
{
    return i + 1;
}

// In the exported name _2 stands for ';' and a single '_' for '/', so the suffix reads
// Ljava/lang/String; as a signature.
JNIEXPORT jint JNICALL Java_nuvtest_BridgeProbe_over__Ljava_lang_String_2(JNIEnv* env, jclass, jstring s)
{
    // Counts UTF-16 units, not characters: one character outside the basic plane counts as 2.
    return env->GetStringLength(s);
}

// _1 is the JNI escape for an underscore, so the Java method is called under_score.
JNIEXPORT jint JNICALL Java_nuvtest_BridgeProbe_under_1score(JNIEnv*, jclass)
{
    return 7;
}

// Text through GetStringUTFChars and NewStringUTF.
JNIEXPORT jstring JNICALL Java_nuvtest_BridgeProbe_echoUtf(JNIEnv* env, jclass, jstring s)
{
    // Gives the call a non-null isCopy pointer, where the other exports pass null. The value is
    // not used afterwards.
    jboolean copy = JNI_FALSE;
    const char* p = env->GetStringUTFChars(s, &copy);
    if (!p)
        return nullptr;
    // Copies the text while p is still valid; after the release only t may be used. "ab" becomes
    // "<ab>".
    std::string t = std::string("<") + p + ">";
    env->ReleaseStringUTFChars(s, p);
    return env->NewStringUTF(t.c_str());
}

// Text through GetStringChars and NewString, reversed.
JNIEXPORT jstring JNICALL Java_nuvtest_BridgeProbe_reverseChars(JNIEnv* env, jclass, jstring s)
{
    jsize n = env->GetStringLength(s);
    // These units are not promised to end in a zero, so the length has to come from
    // GetStringLength.
    const jchar* p = env->GetStringChars(s, nullptr);
    if (!p)
        return nullptr;
    jchar buf[256];
    for (jsize i = 0; i < n && i < 256; ++i)
        buf[i] = p[n - 1 - i];
    env->ReleaseStringChars(s, p);
    return env->NewString(buf, n);
}

// GetStringUTFRegion, then GetStringRegion's units and the first unit
// through GetStringCritical, in decimal: "UTF|u1,u2|first".
JNIEXPORT jstring JNICALL Java_nuvtest_BridgeProbe_regions(JNIEnv* env, jclass, jstring s, jint start, jint len)
{
    jchar units[64] = {};
    env->GetStringRegion(s, start, len, units);
    // A range outside the string leaves an exception pending. Returning here keeps the JNI calls
    // below from running with it set, and Java receives it.
    if (env->ExceptionCheck())
        return nullptr;
    char utf[200];
    // Leaves no zero byte in the buffer beforehand, so the text copied into out ends at the
    // terminator the region call writes and not at a leftover zero.
    std::memset(utf, 'x', sizeof utf);
    env->GetStringUTFRegion(s, start, len, utf);
    // Read before the critical section opens, because no other JNI calls may be made between
    // GetStringCritical and its release.
    jsize n = env->GetStringLength(s);
    const jchar* crit = env->GetStringCritical(s, nullptr);
    jchar first = n > 0 ? crit[0] : 0;
    env->ReleaseStringCritical(s, crit);
    std::string out = utf;
    // The first unit follows '|' and later ones ','. For "abc" with start 1 and len 2 the result
    // is "bc|98,99|97"; the last number is the first unit of the whole string, not of the region.
    for (jint i = 0; i < len; ++i)
        out += (i ? "," : "|") + std::to_string(units[i]);
    out += "|" + std::to_string(first);
    return env->NewStringUTF(out.c_str());
}

JNIEXPORT jlong JNICALL Java_nuvtest_BridgeProbe_sumElements(JNIEnv* env, jclass, jintArray a)
{
    jsize n = env->GetArrayLength(a);
    jint* p = env->GetIntArrayElements(a, nullptr);
    // A 64-bit sum, so large elements do not wrap: 2147483647 and 1 give 2147483648.
    jlong sum = 0;
    for (jsize i = 0; i < n; ++i) {
        sum += p[i];
        p[i] = -1; // dropped by JNI_ABORT
    }
    env->ReleaseIntArrayElements(a, p, JNI_ABORT);
    return sum;
}

// Doubles every element; mode 0 copies back, JNI_COMMIT first copies back
// without releasing.
JNIEXPORT void JNICALL Java_nuvtest_BridgeProbe_doubleElements(JNIEnv* env, jclass, jdoubleArray a, jboolean commit)
{
    jsize n = env->GetArrayLength(a);
    jdouble* p = env->GetDoubleArrayElements(a, nullptr);
    for (jsize i = 0; i < n; ++i)
        p[i] *= 2;
    if (commit) {
        // JNI_COMMIT writes the values back but leaves p valid, so the buffer can still be changed
        // and needs the second release. An element of 1.5 becomes 3 in the array, then 4 in the
        // buffer only, and the array keeps 3.
        env->ReleaseDoubleArrayElements(a, p, JNI_COMMIT);
        for (jsize i = 0; i < n; ++i)
            p[i] += 1; // dropped: released with JNI_ABORT below
        env->ReleaseDoubleArrayElements(a, p, JNI_ABORT);
    } else {
        env->ReleaseDoubleArrayElements(a, p, 0);
    }
}

// Reverses a long array through the region functions.
JNIEXPORT void JNICALL Java_nuvtest_BridgeProbe_reverseRegion(JNIEnv* env, jclass, jlongArray a)
{
    jsize n = env->GetArrayLength(a);
    jlong buf[128];
    // Limits the work to what buf holds; in a longer array the first 128 elements are reversed and
    // the rest stay as they were.
    if (n > 128)
        n = 128;
    env->GetLongArrayRegion(a, 0, n, buf);
    // Swaps pairs from the outside in. With n = 5, indexes 0 and 4 then 1 and 3 change places and
    // the middle one stays.
    for (jsize i = 0; i < n / 2; ++i) {
        jlong t = buf[i];
        buf[i] = buf[n - 1 - i];
        buf[n - 1 - i] = t;
    }
    // buf is a separate copy, so the array changes only through this call.
    env->SetLongArrayRegion(a, 0, n, buf);
}

// A region beyond the end: the exception stays pending for Java.
JNIEXPORT void JNICALL Java_nuvtest_BridgeProbe_badRegion(JNIEnv* env, jclass, jbyteArray a)
{
    jbyte buf[4] = {9, 9, 9, 9};
    // Elements 1 to 4 need an array of at least 5; a shorter one makes the VM throw. No JNI call
    // follows, so the exception is still set on return.
    env->GetByteArrayRegion(a, 1, 4, buf);
}

JNIEXPORT jint JNICALL Java_nuvtest_BridgeProbe_criticalSum(JNIEnv* env, jclass, jbyteArray a)
{
    // The length is fetched first because the critical section must not contain other JNI calls.
    jsize n = env->GetArrayLength(a);
    auto* p = static_cast<jbyte*>(env->GetPrimitiveArrayCritical(a, nullptr));
    jint sum = 0;
    for (jsize i = 0; i < n; ++i) {
        sum += p[i];
        // The sum has already taken the old value. Mode 0 at the release makes the new one visible
        // in the array: {1, 2, 127} returns 130 and leaves {2, 3, -128}.
        p[i] = static_cast<jbyte>(p[i] + 1);
    }
    env->ReleasePrimitiveArrayCritical(a, p, 0);
    return sum;
}

// A region far longer than its array or string: kind 0 a long array,
// 1 GetStringRegion, 2 GetStringUTFRegion. The VM throws; the buffer stays.
JNIEXPORT jint JNICALL Java_nuvtest_BridgeProbe_wildRegion(JNIEnv* env, jclass, jobject target, jint kind)
{
    jlong buf[4] = {77, 77, 77, 77};
    // The largest jsize. Added to a start of 1 it passes the 32-bit range, so a bounds check that
    // simply adds start and length would wrap to a negative number.
    const jsize wild = 0x7fffffff;
    if (kind == 0)
        env->GetLongArrayRegion(static_cast<jlongArray>(target), 1, wild, buf);
    else if (kind == 1)
        env->GetStringRegion(static_cast<jstring>(target), 1, wild, reinterpret_cast<jchar*>(buf));
    else
        env->GetStringUTFRegion(static_cast<jstring>(target), 0, wild, reinterpret_cast<char*>(buf));
    // Still 77 if the region call wrote nothing into the start of the buffer.
    return static_cast<jint>(buf[0]);
}

// Two arrays and a string held critical at once, as a copy between them
// does; returns the string's last unit.
JNIEXPORT jchar JNICALL Java_nuvtest_BridgeProbe_criticalCopy(JNIEnv* env, jclass, jbyteArray from, jbyteArray to,
                                                              jstring s)
{
    // Both lengths are read before the first critical call, since none may be asked for while the
    // three buffers are held.
    jsize n = env->GetArrayLength(from);
    jsize units = env->GetStringLength(s);
    auto* src = static_cast<jbyte*>(env->GetPrimitiveArrayCritical(from, nullptr));
    auto* dst = static_cast<jbyte*>(env->GetPrimitiveArrayCritical(to, nullptr));
    const jchar* text = env->GetStringCritical(s, nullptr);
    // Copies as many bytes as from holds, so to must be at least that long.
    std::memcpy(dst, src, static_cast<size_t>(n));
    jchar last = units > 0 ? text[units - 1] : 0;
    env->ReleaseStringCritical(s, text);
    // Releases run in the reverse order of the gets. dst uses mode 0 so the copied bytes reach the
    // array; src was only read, so JNI_ABORT is enough.
    env->ReleasePrimitiveArrayCritical(to, dst, 0);
    env->ReleasePrimitiveArrayCritical(from, src, JNI_ABORT);
    return last;
}

JNIEXPORT jobjectArray JNICALL Java_nuvtest_BridgeProbe_makeArray(JNIEnv* env, jclass, jint n)
{
    jclass string = env->FindClass("java/lang/String");
    jobjectArray a = env->NewObjectArray(n, string, nullptr);
    for (jint i = 0; i < n; ++i) {
        char text[16];
        // The longest text, 's' with ten digits and the terminator, takes 12 of the 16 bytes.
        std::snprintf(text, sizeof text, "s%d", static_cast<int>(i));
        jstring s = env->NewStringUTF(text);
        env->SetObjectArrayElement(a, i, s);
        // The array keeps its own reference to the string. Dropping the local one each turn keeps
        // the number of live local references constant however large n is.
        env->DeleteLocalRef(s);
    }
    return a;
}

JNIEXPORT void JNICALL Java_nuvtest_BridgeProbe_throwIt(JNIEnv* env, jclass, jstring message)
{
    const char* m = env->GetStringUTFChars(message, nullptr);
    // The copy outlives the release, so ThrowNew can use the text after the JVM's buffer has been
    // given back.
    std::string text = m;
    env->ReleaseStringUTFChars(message, m);
    jclass c = env->FindClass("java/lang/IllegalStateException");
    // Only marks the exception as pending; it is raised in Java once this function returns.
    env->ThrowNew(c, text.c_str());
}

// Has the host send a malformed request of the given kind
// (nuvhost_bad_request); a sound JVM side ends this call with a BridgeError.
JNIEXPORT jint JNICALL Java_nuvtest_BridgeProbe_badRequest(JNIEnv* env, jclass, jint kind, jstring text,
                                                           jbyteArray bytes)
{
    using bad_request = unsigned long long (*)(JNIEnv*, int, jobject, jobject);
    // A null module name means the program that started the process, so the function is looked up
    // among the exports of the executable at run time and the DLL needs no link to it. Without
    // that export the result is -1.
    auto send = reinterpret_cast<bad_request>(GetProcAddress(GetModuleHandleA(nullptr), "nuvhost_bad_request"));
    if (!send)
        return -1;
    return static_cast<jint>(send(env, kind, text, bytes));
}

// Calls Callee.fail(), sees the exception, clears it, and returns its message.
JNIEXPORT jstring JNICALL Java_nuvtest_BridgeProbe_catchIt(JNIEnv* env, jclass, jobject callee)
{
    jclass c = env->GetObjectClass(callee);
    jmethodID fail = env->GetMethodID(c, "fail", "()V");
    // If fail() throws, the call still returns here normally, with the exception pending on this
    // thread.
    env->CallVoidMethod(callee, fail);
    jthrowable t = env->ExceptionOccurred();
    if (!t)
        return nullptr;
    // Must come before getMessage is called, because Java methods may not be called with an
    // exception pending. The local reference t stays valid after the clear.
    env->ExceptionClear();
    jclass tc = env->GetObjectClass(t);
    jmethodID getMessage = env->GetMethodID(tc, "getMessage", "()Ljava/lang/String;");
    auto message = static_cast<jstring>(env->CallObjectMethod(t, getMessage));
    // getMessage can throw too; its result is used only if it did not.
    return env->ExceptionCheck() ? nullptr : message;
}

// Every call form with mixed argument types; the results joined by ','.
JNIEXPORT jstring JNICALL Java_nuvtest_BridgeProbe_callForms(JNIEnv* env, jclass, jobject callee)
{
    jclass c = env->GetObjectClass(callee);
    // The letters fix the order and type of the arguments in both calls of combine below: int,
    // float, double, long, byte, boolean, char, short, String.
    jmethodID combine = env->GetMethodID(c, "combine", "(IFDJBZCSLjava/lang/String;)Ljava/lang/String;");
    jmethodID twice = env->GetStaticMethodID(c, "twice", "(F)F");
    jmethodID scale = env->GetStaticMethodID(c, "scale", "(DI)D");
    jmethodID flag = env->GetMethodID(c, "flag", "(Z)Z");
    jmethodID big = env->GetMethodID(c, "big", "(J)J");
    jmethodID base = env->GetMethodID(c, "name", "()Ljava/lang/String;");
    jstring tail = env->NewStringUTF("t");
    // Turns a returned string into text and frees its buffer. A pending exception or a null result
    // gives "?" instead, which avoids reading characters from a string that is not there.
    auto text = [&](jobject s) {
        if (env->ExceptionCheck() || !s)
            return std::string("?");
        const char* p = env->GetStringUTFChars(static_cast<jstring>(s), nullptr);
        std::string t = p;
        env->ReleaseStringUTFChars(static_cast<jstring>(s), p);
        return t;
    };
    std::string out;
    // In a variadic call C++ widens the float to double and the byte, boolean, char and short to
    // int, so the receiving side has to narrow them again by the method's signature. 1LL << 40 is
    // lost if only 32 bits pass.
    out += text(env->CallObjectMethod(callee, combine, 1, 2.5f, 3.25, 1LL << 40, static_cast<jbyte>(-5),
                                      static_cast<jboolean>(JNI_TRUE), static_cast<jchar>('x'),
                                      static_cast<jshort>(-300), tail));
    // The A form has no such widening: each jvalue holds the exact type, so the member written
    // must match the signature letter at that index. The values equal those of the variadic call,
    // so both should give the same text.
    jvalue args[9];
    args[0].i = 1; args[1].f = 2.5f; args[2].d = 3.25; args[3].j = 1LL << 40; args[4].b = -5;
    args[5].z = JNI_TRUE; args[6].c = 'x'; args[7].s = -300; args[8].l = tail;
    out += "," + text(env->CallObjectMethodA(callee, combine, args));
    char buf[64];
    jfloat twiced = env->CallStaticFloatMethod(c, twice, 1.25f);
    if (env->ExceptionCheck())
        return nullptr;
    // A double and an int side by side in the variadic part: one is a floating-point argument, the
    // other an integer one.
    jdouble scaled = env->CallStaticDoubleMethod(c, scale, 1.5, 4);
    if (env->ExceptionCheck())
        return nullptr;
    std::snprintf(buf, sizeof buf, ",%g,%g", static_cast<double>(twiced), scaled);
    out += buf;
    jboolean flagged = env->CallBooleanMethod(callee, flag, JNI_FALSE);
    if (env->ExceptionCheck())
        return nullptr;
    out += flagged ? ",T" : ",F";
    jlong bigger = env->CallLongMethod(callee, big, 1LL << 33);
    if (env->ExceptionCheck())
        return nullptr;
    std::snprintf(buf, sizeof buf, ",%lld", static_cast<long long>(bigger));
    out += buf;
    // The subclass overrides name(); the nonvirtual call reaches the base.
    jclass baseClass = env->GetSuperclass(c);
    // The ID is looked up in the superclass, because the nonvirtual call runs the method its ID
    // names, whatever the object's own class is.
    jmethodID baseName = env->GetMethodID(baseClass, "name", "()Ljava/lang/String;");
    out += "," + text(env->CallObjectMethod(callee, base));
    out += "," + text(env->CallNonvirtualObjectMethod(callee, baseClass, baseName));
    jclass sb = env->FindClass("java/lang/StringBuilder");
    jmethodID init = env->GetMethodID(sb, "<init>", "(Ljava/lang/String;)V");
    // Allocates the object and runs the constructor in one call; the builder then holds "t", which
    // toString returns.
    jobject builder = env->NewObject(sb, init, tail);
    if (env->ExceptionCheck())
        return nullptr;
    jmethodID toString = env->GetMethodID(sb, "toString", "()Ljava/lang/String;");
    out += "," + text(env->CallObjectMethod(builder, toString));
    return env->NewStringUTF(out.c_str());
}

// Fields of every kind, instance and static; floats and doubles arrive in XMM3.
JNIEXPORT void JNICALL Java_nuvtest_BridgeProbe_touchFields(JNIEnv* env, jclass, jobject f)
{
    jclass c = env->GetObjectClass(f);
    // An ID is found by name and type signature together, and static fields need their own lookup
    // function.
    jfieldID i = env->GetFieldID(c, "i", "I");
    jfieldID fl = env->GetFieldID(c, "f", "F");
    jfieldID d = env->GetFieldID(c, "d", "D");
    jfieldID j = env->GetFieldID(c, "j", "J");
    jfieldID z = env->GetFieldID(c, "z", "Z");
    jfieldID s = env->GetFieldID(c, "s", "Ljava/lang/String;");
    jfieldID sf = env->GetStaticFieldID(c, "sf", "F");
    jfieldID sd = env->GetStaticFieldID(c, "sd", "D");
    jfieldID sj = env->GetStaticFieldID(c, "sj", "J");
    // The read runs before the write because it is an argument of it, so each line is one get
    // followed by one set.
    env->SetIntField(f, i, env->GetIntField(f, i) + 1);
    env->SetFloatField(f, fl, env->GetFloatField(f, fl) * 2);
    env->SetDoubleField(f, d, env->GetDoubleField(f, d) + 0.5);
    env->SetLongField(f, j, env->GetLongField(f, j) - 1);
    // The ! yields exactly 0 or 1, the two values a jboolean field should hold.
    env->SetBooleanField(f, z, !env->GetBooleanField(f, z));
    env->SetObjectField(f, s, env->NewStringUTF("set"));
    env->SetStaticFloatField(c, sf, env->GetStaticFloatField(c, sf) + 1.5f);
    env->SetStaticDoubleField(c, sd, env->GetStaticDoubleField(c, sd) * 3);
    env->SetStaticLongField(c, sj, env->GetStaticLongField(c, sj) + 10);
}

// Java calls back into this native, which calls back into Java: nesting.
JNIEXPORT jint JNICALL Java_nuvtest_BridgeProbe_reenter(JNIEnv* env, jclass c, jint depth)
{
    if (depth <= 0)
        return 0;
    jmethodID down = env->GetStaticMethodID(c, "down", "(I)I");
    // If down hands its argument on to this native, depth 3 passes through four native frames and
    // returns 1 + (1 + (1 + 0)) = 3.
    jint below = env->CallStaticIntMethod(c, down, depth - 1);
    // The result means nothing while an exception is pending, so 0 is returned and the exception
    // passes outward through each level.
    return env->ExceptionCheck() ? 0 : 1 + below;
}

// n callbacks into Java: inc(x) n times.
JNIEXPORT jint JNICALL Java_nuvtest_BridgeProbe_callbacks(JNIEnv* env, jclass c, jint n)
{
    // Looked up once, as a method ID stays valid for all the calls in the loop.
    jmethodID inc = env->GetStaticMethodID(c, "inc", "(I)I");
    jint x = 0;
    // Stops at the first exception, so inc is not called again while it is pending.
    for (jint k = 0; k < n && !env->ExceptionCheck(); ++k)
        x = env->CallStaticIntMethod(c, inc, x);
    return env->ExceptionCheck() ? 0 : x;
}

JNIEXPORT jint JNICALL Java_nuvtest_BridgeProbe_refs(JNIEnv* env, jclass c)
{
    jobject g = env->NewGlobalRef(c);
    jweak w = env->NewWeakGlobalRef(c);
    // jni.h numbers local references 1, global 2 and weak global 3, so the three digits read 123
    // when every kind is reported correctly. This must run before the references are deleted.
    jint kinds = env->GetObjectRefType(c) * 100 + env->GetObjectRefType(g) * 10 + env->GetObjectRefType(w);
    jboolean same = env->IsSameObject(g, w);
    env->DeleteWeakGlobalRef(w);
    env->DeleteGlobalRef(g);
    // l is made inside this frame and freed by PopLocalFrame, so it needs no DeleteLocalRef.
    // Passing null to the pop carries no object out.
    env->PushLocalFrame(4);
    jobject l = env->NewLocalRef(c);
    env->PopLocalFrame(nullptr);
    (void)l;
    // A negative number means the global and the weak reference were not seen as the same object.
    return same ? kinds : -kinds;
}

// For an instance method the second parameter is the object itself, so its class has to be asked
// for.
JNIEXPORT jint JNICALL Java_nuvtest_BridgeProbe_instanceAdd(JNIEnv* env, jobject self, jint x)
{
    jclass c = env->GetObjectClass(self);
    jfieldID base = env->GetFieldID(c, "base", "I");
    return env->GetIntField(self, base) + x;
}

// Waits (at most 30 s) until n callers of this round are inside the DLL at
// once, then returns the calling thread's id; -1 on time-out.
static volatile LONG arrived[16];

JNIEXPORT jint JNICALL Java_nuvtest_BridgeProbe_rendezvous(JNIEnv*, jclass, jint round, jint n)
{
    // Sixteen counters, picked by the low four bits: round 17 shares one with round 1. They are
    // never set back to zero, so a round starts from an empty count only if its counter has not
    // been used before.
    volatile LONG* count = &arrived[round & 15];
    // Callers arrive on different threads; the atomic increment keeps two of them from being
    // counted as one.
    InterlockedIncrement(count);
    for (int waited = 0; *count < n; waited += 5) {
        if (waited > 30000)
            return -1;
        Sleep(5);
    }
    return static_cast<jint>(GetCurrentThreadId());
}

// ---- nuvtest.BridgeMisuse: faults the bridge must report

JNIEXPORT void JNICALL Java_nuvtest_BridgeMisuse_crash(JNIEnv*, jclass)
{
    *static_cast<volatile int*>(nullptr) = 1;
}

// A crash with an exception pending: the report replaces the exception.
JNIEXPORT void JNICALL Java_nuvtest_BridgeMisuse_throwThenCrash(JNIEnv* env, jclass)
{
    // Throwing does not leave the function, so the next line still runs with the exception
    // pending.
    env->ThrowNew(env->FindClass("java/lang/IllegalStateException"), "pending");
    *static_cast<volatile int*>(nullptr) = 2;
}

// A fault inside a system DLL the DLL called: reported by the last-chance filter.
JNIEXPORT jint JNICALL Java_nuvtest_BridgeMisuse_crashInSystem(JNIEnv*, jclass)
{
    // The function is fetched at run time so that the faulting read happens inside msvcrt.dll and
    // not in this DLL's own code.
    auto length = reinterpret_cast<size_t (*)(const char*)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "strlen")));
    return static_cast<jint>(length(nullptr));
}

// Windows catches this fault itself; the bridge must not report it.
JNIEXPORT jboolean JNICALL Java_nuvtest_BridgeMisuse_caughtBySystem(JNIEnv*, jclass)
{
    // IsBadReadPtr tries the read under its own exception handler, so the fault does occur but
    // ends there, and the result is JNI_TRUE.
    return IsBadReadPtr(nullptr, 4) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_nuvtest_BridgeMisuse_getJavaVM(JNIEnv* env, jclass)
{
    JavaVM* vm = nullptr;
    // GetJavaVM is listed as unsupported in the bridge's function table.
    return env->GetJavaVM(&vm);
}

JNIEXPORT jint JNICALL Java_nuvtest_BridgeMisuse_registerNatives(JNIEnv* env, jclass c)
{
    JNINativeMethod m = {const_cast<char*>("crash"), const_cast<char*>("()V"),
                         reinterpret_cast<void*>(&Java_nuvtest_BridgeMisuse_crash)};
    return env->RegisterNatives(c, &m, 1);
}

static DWORD WINAPI use_env_elsewhere(void* env)
{
    // A JNIEnv belongs to one thread, so even this call without arguments breaks the rule when
    // made from the new thread.
    static_cast<JNIEnv*>(env)->GetVersion();
    return 0;
}

JNIEXPORT jint JNICALL Java_nuvtest_BridgeMisuse_otherThread(JNIEnv* env, jclass)
{
    HANDLE t = CreateThread(nullptr, 0, use_env_elsewhere, env, 0, nullptr);
    // Waits at most 10 seconds for the other thread; the 1 is returned whether or not it has
    // finished.
    WaitForSingleObject(t, 10000);
    CloseHandle(t);
    return 1;
}

JNIEXPORT void JNICALL Java_nuvtest_BridgeMisuse_exitHost(JNIEnv*, jclass)
{
    // Ends the whole process with code 42, so this call never produces a result.
    ExitProcess(42);
}

JNIEXPORT void JNICALL Java_nuvtest_BridgeMisuse_mismatchedRelease(JNIEnv* env, jclass, jintArray a)
{
    jint* p = env->GetIntArrayElements(a, nullptr);
    // The buffer was handed out for 4-byte int elements and comes back as 1-byte elements; the
    // casts only satisfy the compiler.
    env->ReleaseByteArrayElements(reinterpret_cast<jbyteArray>(a), reinterpret_cast<jbyte*>(p), 0);
}

// Two Java calls without checking for an exception in between: the JVM's
// own JNI checks must see it through the bridge.
JNIEXPORT jint JNICALL Java_nuvtest_BridgeMisuse_uncheckedCalls(JNIEnv* env, jclass c)
{
    jclass objects = env->FindClass("java/util/Objects");
    jmethodID m = env->GetStaticMethodID(objects, "hashCode", "(Ljava/lang/Object;)I");
    // Both calls hash the same object, so the result is 1 when they succeed. What matters is the
    // missing ExceptionCheck between them.
    jint a = env->CallStaticIntMethod(objects, m, c);
    jint b = env->CallStaticIntMethod(objects, m, c);
    return a == b ? 1 : 0;
}

// Another JNI function inside a critical region.
JNIEXPORT jint JNICALL Java_nuvtest_BridgeMisuse_callInCritical(JNIEnv* env, jclass, jintArray a)
{
    void* p = env->GetPrimitiveArrayCritical(a, nullptr);
    jint n = env->GetArrayLength(a);
    env->ReleasePrimitiveArrayCritical(a, p, JNI_ABORT);
    return n;
}

// After a Java call, what JNI allows before the exception check: releases
// and deletions.
JNIEXPORT jint JNICALL Java_nuvtest_BridgeMisuse_releaseBeforeCheck(JNIEnv* env, jclass c, jstring s, jintArray a)
{
    const jchar* chars = env->GetStringChars(s, nullptr);
    const char* utf = env->GetStringUTFChars(s, nullptr);
    jint* elements = env->GetIntArrayElements(a, nullptr);
    jclass objects = env->FindClass("java/util/Objects");
    jmethodID m = env->GetStaticMethodID(objects, "hashCode", "(Ljava/lang/Object;)I");
    jstring local = env->NewStringUTF("local");
    jobject global = env->NewGlobalRef(c);
    env->CallStaticIntMethod(objects, m, c);
    env->ReleaseStringChars(s, chars);
    env->ReleaseStringUTFChars(s, utf);
    env->ReleaseIntArrayElements(a, elements, JNI_ABORT);
    env->DeleteLocalRef(local);
    env->DeleteGlobalRef(global);
    env->DeleteLocalRef(objects);
    if (env->ExceptionCheck())
        return -1;
    return env->GetStringLength(s);
}

// n local references kept, with no EnsureLocalCapacity for them.
JNIEXPORT jint JNICALL Java_nuvtest_BridgeMisuse_manyLocals(JNIEnv* env, jclass, jint n)
{
    // The references are dropped at once but not deleted, so they pile up until the native call
    // returns, unlike in makeArray.
    for (jint i = 0; i < n; ++i)
        env->NewStringUTF("local");
    return n;
}

// n local references made after asking for room in one of the ways JNI
// offers: 0 EnsureLocalCapacity(room); 1 a local frame of room, popped at
// the end; 2 none, each deleted at once; 3 n kept, then a frame of 4 with
// 3 made, popped returning the last into the native's own frame; 4 none,
// n made by NewString.
JNIEXPORT jint JNICALL Java_nuvtest_BridgeMisuse_localsAfterAsking(JNIEnv* env, jclass, jint way, jint room, jint n)
{
    if (way == 0 && env->EnsureLocalCapacity(room) != 0)
        return -1;
    if (way == 1 && env->PushLocalFrame(room) != 0)
        return -1;
    const jchar units[] = {'l', 'o', 'c', 'a', 'l'};
    for (jint i = 0; i < n; ++i) {
        jstring s = way == 4 ? env->NewString(units, 5) : env->NewStringUTF("local");
        if (way == 2)
            env->DeleteLocalRef(s);
    }
    if (way == 1)
        env->PopLocalFrame(nullptr);
    if (way == 3) {
        if (env->PushLocalFrame(4) != 0)
            return -1;
        jstring last = nullptr;
        for (int i = 0; i < 3; ++i)
            last = env->NewStringUTF("inner");
        env->PopLocalFrame(last);
    }
    return n;
}

// Ends the thread the native call came in on.
JNIEXPORT void JNICALL Java_nuvtest_BridgeMisuse_exitThread(JNIEnv*, jclass)
{
    // Stops only this thread, with exit code 3; the process goes on, but the call does not return.
    ExitThread(3);
}

JNIEXPORT void JNICALL Java_nuvtest_BridgeMisuse_nullRegion(JNIEnv* env, jclass, jintArray a)
{
    // Two elements are asked for from a null buffer, so there is nothing to copy from.
    env->SetIntArrayRegion(a, 0, 2, nullptr);
}

JNIEXPORT jstring JNICALL Java_nuvtest_BridgeMisuse_nullString(JNIEnv* env, jclass)
{
    // A null pointer with a length of 3, as opposed to an empty string.
    return env->NewString(nullptr, 3);
}

JNIEXPORT void JNICALL Java_nuvtest_BridgeMisuse_badRelease(JNIEnv* env, jclass, jintArray a)
{
    // An array on this function's stack that no Get call handed out, so there is no matching
    // buffer to release.
    jint bogus[4] = {};
    env->ReleaseIntArrayElements(a, bogus, 0);
}

}
