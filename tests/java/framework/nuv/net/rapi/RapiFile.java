package nuv.net.rapi;

public final class RapiFile {
    static {
        System.loadLibrary("java_nuv64");
    }

    private RapiFile() {}

    /** file: any object whose text is the device path. Returns a native stream handle or 0. */
    public static native int fileStream(Object file, String mode) throws RapiException;

    public static native int fileLongOp(Object file, int code, long value, String secondPath);
}
