package nuvtest;

/** Natives of the bridge's test DLL that use JNI as the real DLL may. */
public final class BridgeProbe {
    static {
        System.loadLibrary("java_nuv64");
    }

    public int base;

    public BridgeProbe(int base) {
        this.base = base;
    }

    public static native int add(int a, int b);
    public static native double mix(int i, float f, double d, long j, float f2, double d2, byte b, char c, short s, boolean z);
    public static native float half(float f);
    public static native long triple(long a);
    public static native boolean not(boolean z);
    public static native char nextChar(char c);
    public static native byte negate(byte b);
    public static native short negateShort(short s);
    public static native int over(int i);
    public static native int over(String s);
    public static native int under_score();
    public static native int missing(); // not exported by the DLL

    public static native String echoUtf(String s);
    public static native String reverseChars(String s);
    public static native String regions(String s, int start, int len);
    public static native long sumElements(int[] a);
    public static native void doubleElements(double[] a, boolean commit);
    public static native void reverseRegion(long[] a);
    public static native void badRegion(byte[] a);
    public static native int criticalSum(byte[] a);
    public static native int wildRegion(Object target, int kind);
    public static native char criticalCopy(byte[] from, byte[] to, String s);
    public static native Object[] makeArray(int n);
    public static native void throwIt(String message);
    public static native String catchIt(Callee c);
    /** The host sends a malformed request of this kind (0-7) inside the call. */
    public static native int badRequest(int kind, String text, byte[] bytes);
    public static native String callForms(Callee c);
    public static native void touchFields(Fields f);
    public static native int reenter(int depth);
    public static native int callbacks(int n);
    public static native int refs();
    public native int instanceAdd(int x);
    public static native int rendezvous(int round, int n);

    static int down(int depth) {
        return reenter(depth);
    }

    static int inc(int x) {
        return x + 1;
    }

    public static class CalleeBase {
        public String name() {
            return "base";
        }
    }

    public static final class Callee extends CalleeBase {
        @Override
        public String name() {
            return "callee";
        }

        public String combine(int i, float f, double d, long j, byte b, boolean z, char c, short s, String t) {
            return i + "/" + f + "/" + d + "/" + j + "/" + b + "/" + z + "/" + c + "/" + s + "/" + t;
        }

        public static float twice(float f) {
            return f * 2;
        }

        public static double scale(double d, int by) {
            return d * by;
        }

        public boolean flag(boolean z) {
            return !z;
        }

        public long big(long j) {
            return j + 1;
        }

        public void fail() {
            throw new UnsupportedOperationException("from Java");
        }
    }

    public static final class Fields {
        public int i = 41;
        public float f = 1.25f;
        public double d = 2.0;
        public long j = 1L << 50;
        public boolean z;
        public String s;
        public static float sf = 0.5f;
        public static double sd = 1.5;
        public static long sj = 5;
    }
}
