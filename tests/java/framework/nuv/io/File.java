package nuv.io;

/** A path; its text is what toString gives. */
public class File {
    static {
        System.loadLibrary("java_nuv64");
    }

    private final String path;

    public File(String path) {
        this.path = path;
    }

    public String getPath() {
        return path;
    }

    @Override
    public String toString() {
        return path;
    }

    public native String getVolumes();

    public native String getVolumeProperties(String path);

    public native int getVolumeFlags(String path);

    public native int getSupportedPermissionsAndFlags();

    public native boolean isSymbolicLink(String path);

    public native int getSetPermissionsAndFlags(String path, boolean get, int flags, int clearFlags);

    public native String getLinkTarget(String path);

    public native String getOwnerOrGroup(String path, boolean group);

    public native boolean chown(String path, String owner, String group);

    public native boolean createSymbolicLink(String path, String target);
}
