package nuv.fx.gui;

public final class NativeWindowSurface {
    static {
        System.loadLibrary("java_nuv64");
    }

    private NativeWindowSurface() {}

    public static native boolean clearSplashScreen();
}
