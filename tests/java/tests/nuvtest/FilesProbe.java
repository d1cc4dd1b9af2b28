package nuvtest;

/** Natives of the files test DLL: streams handed to Java by handle. */
public final class FilesProbe {
    static {
        System.loadLibrary("java_nuv64");
    }

    private FilesProbe() {}

    /** A file stream at position 0, or 0 when it cannot be opened. */
    public static native int openFileStream(String path, String mode);

    /** A window onto the source stream: no length, no position. */
    public static native int partialStream(int source, long start, long limit);

    /** The handle of a living native object that is no stream. */
    public static native int otherObject();

    /** Whether the handle names a living native object. */
    public static native boolean namesObject(int handle);
}
