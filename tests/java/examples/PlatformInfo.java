import nuv.sys.Vm;
import nuv.sys.registry.Registry;

/** Prints what the DLL's four platform natives answer. */
public final class PlatformInfo {
    public static void main(String[] args) {
        System.out.println("Vm.testDll: " + Vm.testDll());
        System.out.println("Registry.initializeNative: " + Registry.initializeNative());
        System.out.println("Registry.nativeGetPlatform: " + Registry.nativeGetPlatform());
        System.out.println("Registry.nativeProgramHasAdminRights: " + Registry.nativeProgramHasAdminRights());
    }
}
