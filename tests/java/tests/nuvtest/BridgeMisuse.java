package nuvtest;

/** Natives of the bridge's test DLL that misuse JNI or fail on purpose. */
public final class BridgeMisuse {
    static {
        System.loadLibrary("java_nuv64");
    }

    public static native void crash();
    public static native int crashInSystem();
    public static native void throwThenCrash();
    public static native boolean caughtBySystem();
    public static native int getJavaVM();
    public static native int registerNatives();
    public static native int otherThread();
    public static native void exitHost();
    public static native void badRelease(int[] a);
    public static native int uncheckedCalls();
    public static native int callInCritical(int[] a);
    public static native int releaseBeforeCheck(String s, int[] a);
    public static native void mismatchedRelease(int[] a);
    public static native void exitThread();
    public static native int manyLocals(int n);
    public static native int localsAfterAsking(int way, int room, int n);
    public static native void nullRegion(int[] a);
    public static native String nullString();
}
