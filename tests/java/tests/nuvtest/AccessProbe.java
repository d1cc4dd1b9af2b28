package nuvtest;

/**
 * Natives of the object access test DLL: each drives the DLL's Java access
 * layer on the objects given. Primitive results come back as "code:value"
 * texts (float and double as their raw bits in hex), objects as themselves.
 */
public final class AccessProbe {
    static {
        System.loadLibrary("java_nuv64");
    }

    private AccessProbe() {}

    /** What the natives look up and call. */
    public static class Target {
        public int count;
        public String text;
        public Object thing;
        public long big;
        public boolean flag;
        public double ratio;
        public float part;
        public byte tiny;
        public char letter;
        public short small;
        public int[] numbers;

        public static int onlyStatic = 17;
        public static String staticText = "static";
        public static int touched;

        public Target() {}

        public Target(int count) {
            this.count = count;
        }

        public Target(String text, int count, long big) {
            this.text = text;
            this.count = count;
            this.big = big;
        }

        public int plus(int a, int b) {
            return a + b;
        }

        public int pick(boolean z, int a, int b) {
            return z ? a : b;
        }

        public long wide(long a, int b) {
            return a * b;
        }

        public double scale(double d, float f) {
            return d * f;
        }

        public float half(float f) {
            return f / 2;
        }

        public byte negate(byte b) {
            return (byte) -b;
        }

        public char next(char c) {
            return (char) (c + 1);
        }

        public short twice(short s) {
            return (short) (s * 2);
        }

        public boolean positive(int x) {
            return x > 0;
        }

        public String join(String a, Object b) {
            return a + "/" + b;
        }

        public int[] pair(int a, int b) {
            return new int[] {a, b};
        }

        public void set(int c) {
            count = c;
        }

        public static String shout(String s) {
            return s.toUpperCase();
        }

        public static void touch(int v) {
            touched = v;
        }

        @Override
        public String toString() {
            return "Target(" + count + ")";
        }
    }

    public static native String describe(Object target, String descriptor);

    public static native String describeOnClass(Class<?> cls, String descriptor);

    public static native Object read(Object target, String descriptor);

    public static native Object readOnClass(Class<?> cls, String descriptor);

    /** "as_int as_bool object|null" of the field's value. */
    public static native String readAll(Object target, String descriptor);

    public static native void write(Object target, String descriptor, Object value);

    /** One member, invoked once per round with that round's arguments added first. */
    public static native Object[] invokeRounds(Object target, String descriptor, Object[][] rounds);

    public static native Object[] invokeRoundsOnClass(Class<?> cls, String descriptor, Object[][] rounds);

    public static native Object construct(Class<?> cls, String descriptor, Object[] args);

    public static native boolean[] findClasses(String[] names);

    /**
     * Throws IllegalStateException(message), then looks up the classes, String.length,
     * String.nope, String.CASE_INSENSITIVE_ORDER and String.nope:I; found gets the answers.
     */
    public static native void lookupsWithPending(String[] names, boolean[] found, String message);

    public static native String nullSafety(int[] live);

    public static native Object newArray(String type, int length);

    /** "(length mod 10)|" followed by the region. */
    public static native String stringRegion(String s, int start, int count);

    public static native void notifyAllOf(Object lock);

    public static native boolean sameObject(Object a, Object b);

    /** Reverses the elements between the first and the last, through the regions of the type code. */
    public static native void reverseInside(Object array, String type);
}
