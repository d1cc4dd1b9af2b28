package nuv.sys;

public final class Vm {
    static {
        System.loadLibrary("java_nuv64");
    }

    private Vm() {}

    public static native int testDll();
}
