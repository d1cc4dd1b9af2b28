package nuv.nativeaccess;

public final class NativeStream {
    static {
        System.loadLibrary("java_nuv64");
    }

    private NativeStream() {}

    public static native long streamOperation(int stream, int op, byte[] data, int offset, long value)
            throws java.io.IOException;
}
