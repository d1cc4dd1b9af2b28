package nuv.net.rapi;

import java.util.Vector;

public final class Rapi {
    static {
        System.loadLibrary("java_nuv64");
    }

    private Rapi() {}

    /** null when the library is loaded, else why not. */
    public static native String initLibrary();

    public static native void connect(int timeout) throws RapiException;

    public static native void close() throws RapiException;

    public static native void execute(String program, String arguments) throws RapiException;

    /** paths: Strings; specs: filled with FileSpecs. */
    public static native void getFileSpecs(Vector<Object> paths, Vector<Object> specs);

    public static native int getRapiFileFlags(String path) throws RapiException;

    public static native int listAllFiles(String directory, String mask, Vector<Object> list,
            boolean includeFiles, boolean includeDirectories, boolean excludeHidden);

    public static native void nativeCreateShortcut(String target, String arguments, String shortcut)
            throws RapiException;

    public static native String nativeGetSpecialFolder(int folder) throws RapiException;

    /** info: any object with the int fields of a DeviceInfo. */
    public static native void nativeGetSystemInfo(Object info) throws RapiException;
}
