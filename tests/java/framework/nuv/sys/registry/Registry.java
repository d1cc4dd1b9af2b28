package nuv.sys.registry;

public final class Registry {
    static {
        System.loadLibrary("java_nuv64");
    }

    private Registry() {}

    public static native int initializeNative();

    public static native int nativeGetPlatform();

    public static native boolean nativeProgramHasAdminRights();
}
