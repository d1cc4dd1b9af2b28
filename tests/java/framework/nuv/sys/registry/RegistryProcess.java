package nuv.sys.registry;

public final class RegistryProcess {
    static {
        System.loadLibrary("java_nuv64");
    }

    private RegistryProcess() {}

    public static native int processOp(int process, int op) throws InterruptedException;
}
