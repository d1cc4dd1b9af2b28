package nuvtest;

/** Natives of the object access test DLL for the call frame, strings, exceptions and handles. */
public final class FrameProbe {
    static {
        System.loadLibrary("java_nuv64");
    }

    /** The native object this Java object names, as the serial port keeps its port. */
    public int nativeObject;

    /** A Throwable whose message constructor throws. */
    public static class Exploding extends RuntimeException {
        private static final long serialVersionUID = 1L;

        public Exploding() {}

        public Exploding(String message) {
            throw new IllegalArgumentException("from the constructor: " + message);
        }
    }

    /** A Throwable with no message constructor. */
    public static class Quiet extends RuntimeException {
        private static final long serialVersionUID = 1L;

        public Quiet() {}
    }

    /** Hex of the modified UTF-8 bytes, then "/null" or "/text". */
    public static native String utf8Of(String s);

    public static native String roundTrip(String s);

    public static native String fromUtf8(byte[] bytes);

    /** a, then the text of o, then b. */
    public static native String appendTexts(String a, Object o, String b);

    public static native Throwable newException(String descriptor, String message);

    public static native void throwJava(String descriptor);

    /** mode: 0 no error, 1 an error without text, 2 with UTF-8 text, 3 with wide text only. */
    public static native void throwTerror(String descriptor, int mode, String text);

    public static native void throwIoError(int mode, String text, String fallback);

    public static native void throwIndexError(int index);

    /** Throws IllegalStateException("first"), then tries every procedure. */
    public static native void throwOverPending();

    /** The count of the last error passed to throwTerror or throwIoError, after the call. */
    public static native int lastErrorCount();

    public native boolean frameSeesItself();

    public static native String framesWithoutObject();

    public native void adopt(int handle);

    public native int ownTag();

    public static native int tagOfField(Object holder);

    /** A handle of a new native object with the tag; the Java side holds its reference. */
    public static native int makeObject(int tag);

    /** A handle of a native object of another kind. */
    public static native int makeOther();

    /** The tag of the object the handle names; -1 for none, -2 for a destroyed one. */
    public static native int tagOf(int handle);

    public static native int handleAgain(int handle);

    /** Gives back the Java side's reference; false when the handle names nothing. */
    public static native boolean dropObject(int handle);

    public static native int liveObjects();

    public static native boolean reachedDeadObject();
}
