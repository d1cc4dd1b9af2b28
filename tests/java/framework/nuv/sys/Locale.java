package nuv.sys;

public class Locale {
    static {
        System.loadLibrary("java_nuv64");
    }

    public Locale() {}

    public native String nativeGetString(byte[] unused, String language, String country, int code,
            int value, int unusedToo);
}
