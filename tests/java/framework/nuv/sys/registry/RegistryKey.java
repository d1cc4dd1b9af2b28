package nuv.sys.registry;

public class RegistryKey {
    static {
        System.loadLibrary("java_nuv64");
    }

    public String path;
    public int root;
    public boolean fullAccess;
    public boolean createIfDoesntExist;
    public boolean isRemote;

    public RegistryKey(int root, String path, boolean fullAccess, boolean createIfDoesntExist,
            boolean isRemote) {
        this.root = root;
        this.path = path;
        this.fullAccess = fullAccess;
        this.createIfDoesntExist = createIfDoesntExist;
        this.isRemote = isRemote;
    }

    public native boolean checkValid();

    public native int getValueCount();

    public native int getSubKeyCount();

    public native String getSubKey(int index);

    /** A String[], int[] or long[], as the options ask. */
    public native Object getSubKeys(int options);

    /** Fills value, any object with the fields of a RegistryValue. */
    public native boolean getIndexedValue(int index, Object value);

    public native boolean getNamedValue(String name, Object value);

    public native boolean setAStringValue(String name, String value, boolean expanding);

    public native boolean setABinaryValue(String name, byte[] data);

    public native boolean setAnIntValue(String name, int value);

    public native boolean deleteAValue(String name);

    public native boolean deleteAKey();

    @Override
    @SuppressWarnings("deprecation")
    protected native void finalize();
}
