package nuv.net;

public final class RemoteServer {
    static {
        System.loadLibrary("java_nuv64");
    }

    private RemoteServer() {}

    /** 1 when the program was started; failures throw. */
    public static native int startMobileRemoteServer(String address, String prefix)
            throws java.io.IOException;
}
