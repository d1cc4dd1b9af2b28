package nuv.sys.registry;

public final class Registry {
    static {
        System.loadLibrary("java_nuv64");
    }

    private Registry() {}

    public static native int initializeNative();

    public static native int nativeGetPlatform();

    public static native boolean nativeProgramHasAdminRights();

    /** The native handle of the process started, or 0. */
    public static native int nativeWindowsShellExecute(String file, String verb, String parameters,
            String directory) throws java.io.IOException;

    /** 0 on success, -1 on failure. */
    public static native int createShortcut(String target, String arguments, String shortcutFile,
            String options, int flags) throws java.io.IOException;

    public static native String nativeGetSpecialFolder(int folder);

    /** attachments holds path, name, path, name and so on. */
    public static native int nativeMapiSendMail(String subject, String[] recipients,
            String[] attachments, String body, int flags) throws java.io.IOException;
}
