package nuvtest;

/** Natives of the stress test DLL. */
public final class StressProbe {
    static {
        System.loadLibrary("java_nuv64");
    }

    private StressProbe() {}

    /** The open handles of the process the natives run in; -1 when it cannot be told. */
    public static native int handleCount();

    /** Of those, the events the library keeps for reuse by later threads. */
    public static native int pooledHandles();
}
