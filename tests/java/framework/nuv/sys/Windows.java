package nuv.sys;

public final class Windows {
    static {
        System.loadLibrary("java_nuv64");
    }

    private Windows() {}

    public static native Object nativeWindowsFunc(int code, Object[] arguments);
}
