package nuvtest;

/** Test-only natives of nuv_serial_test.dll: letting go of serial ports as a Java side that drops them would. */
public final class SerialProbe {
    static {
        System.loadLibrary("java_nuv64");
    }

    private SerialProbe() {}

    /** Gives back the Java side's reference to the port; false for a handle naming no port. */
    public static native boolean dropPort(int handle);

    /** The port's stream under a handle of its own, with a reference for Java; 0 when there is none. */
    public static native int takeStream(int handle);

    public static native boolean dropStream(int handle);

    /** One run of the link collector. */
    public static native void collect();

    public static native boolean namesObject(int handle);
}
