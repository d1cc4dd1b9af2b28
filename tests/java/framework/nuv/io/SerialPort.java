package nuv.io;

public class SerialPort {
    static {
        System.loadLibrary("java_nuv64");
    }

    /** Native handle of the open port; 0 when there is none. */
    public int nativeObject;

    public SerialPort() {}

    public static native int getMaxPortNumber();

    public static native String portNumberToName(int number);

    public static native boolean canOpen(String name);

    public static native String getAvailablePorts();

    public native void create(String name, int baudRate, int dataBits, int parity, int stopBits,
            int flowControl, boolean purge) throws java.io.IOException;

    public native boolean setFlowControl(int flags) throws java.io.IOException;

    public native void purge(int flags) throws java.io.IOException;

    public native int readByte() throws java.io.IOException;

    public native int readBytes(byte[] buffer, int offset, int length) throws java.io.IOException;

    public native void writeByte(int value) throws java.io.IOException;

    public native void writeBytes(byte[] buffer, int offset, int length) throws java.io.IOException;

    public native void nativeClose() throws java.io.IOException;
}
