package accesstest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import nuvtest.AccessProbe;
import nuvtest.AccessProbe.Target;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The DLL's access to Java objects, fields and methods, against the real JVM. */
class AccessTest {
    static String f(float x) {
        return "F:" + Integer.toHexString(Float.floatToRawIntBits(x));
    }

    static String d(double x) {
        return "D:" + Long.toHexString(Double.doubleToRawLongBits(x));
    }

    static Object[] args(Object... a) {
        return a;
    }

    static Object[][] rounds(Object[]... r) {
        return r;
    }

    @ParameterizedTest(name = "{0} -> {1}")
    @CsvSource(delimiter = '|', value = {
        "count:I | field I ()",
        "text:Ljava/lang/String; | field L ()",
        "text:$ | field L ()",
        "thing:# | field L ()",
        // The shorthand decides the type looked up: thing is no String.
        "thing:$ | none L ()",
        "numbers:[I | field [ ()",
        "big:J | field J ()",
        "count:J | none J ()",
        "onlyStatic:I | static field I ()",
        "staticText:$ | static field L ()",
        "missing:I | none I ()",
        "plus(II)I | method I (II)",
        "pick(ZII)I | method I (ZII)",
        "join(Ljava/lang/String;Ljava/lang/Object;)Ljava/lang/String; | method L (LL)",
        "pair(II)[I | method [ (II)",
        "shout(Ljava/lang/String;)Ljava/lang/String; | static method L (L)",
        "touch(I)V | static method V (I)",
        "plus(JI)I | none I (JI)",
        "(I) | method V (I)",
        "() | method V ()",
        "(Ljava/lang/String;IJ) | method V (LIJ)",
        "(Z) | none V (Z)",
        "count | none V ()",
    })
    void descriptorsNameFieldsMethodsAndConstructors(String descriptor, String expected) {
        assertEquals(expected, AccessProbe.describe(new Target(), descriptor));
    }

    @Test
    void fieldsReadByTheirType() {
        Target t = new Target("hello", -7, 1L << 40);
        t.thing = t;
        t.flag = true;
        t.ratio = -0.1;
        t.part = 2.5f;
        t.tiny = -2;
        t.letter = '\uffee';
        t.small = -300;
        t.numbers = new int[] {1};
        assertEquals("I:-7", AccessProbe.read(t, "count:I"));
        assertEquals("hello", AccessProbe.read(t, "text:$"));
        assertSame(t, AccessProbe.read(t, "thing:#"));
        assertSame(t.numbers, AccessProbe.read(t, "numbers:[I"));
        assertEquals("J:" + (1L << 40), AccessProbe.read(t, "big:J"));
        assertEquals("Z:true", AccessProbe.read(t, "flag:Z"));
        assertEquals(d(-0.1), AccessProbe.read(t, "ratio:D"));
        assertEquals(f(2.5f), AccessProbe.read(t, "part:F"));
        assertEquals("B:-2", AccessProbe.read(t, "tiny:B"));
        assertEquals("C:" + 0xffee, AccessProbe.read(t, "letter:C"));
        assertEquals("S:-300", AccessProbe.read(t, "small:S"));
        // A member that is not there reads as zero of its type, no exception.
        assertEquals("I:0", AccessProbe.read(t, "missing:I"));
        assertNull(AccessProbe.read(t, "thing:$"));
    }

    @Test
    void readsThroughAsIntAsBoolAsObject() {
        Target t = new Target("x", 5, 1L << 33 | 9);
        t.flag = true;
        t.tiny = -1;
        assertEquals("5 false null", AccessProbe.readAll(t, "count:I"));
        assertEquals("9 false null", AccessProbe.readAll(t, "big:J"), "a long gives its low half");
        assertEquals("-1 false null", AccessProbe.readAll(t, "tiny:B"));
        assertEquals("0 true null", AccessProbe.readAll(t, "flag:Z"), "as_int of a boolean is 0");
        assertEquals("0 false object", AccessProbe.readAll(t, "text:$"));
    }

    @Test
    void writesConvertToTheFieldsType() {
        Target t = new Target();
        AccessProbe.write(t, "count:I", 0x12345678L);
        assertEquals(0x12345678, t.count);
        AccessProbe.write(t, "big:J", -5);
        assertEquals(-5L, t.big, "an int widens by its sign");
        AccessProbe.write(t, "tiny:B", 0x1ff);
        assertEquals(-1, t.tiny);
        AccessProbe.write(t, "letter:C", (short) -1);
        assertEquals('\uffff', t.letter);
        AccessProbe.write(t, "small:S", '\u8000');
        assertEquals(Short.MIN_VALUE, t.small);
        AccessProbe.write(t, "ratio:D", 3);
        assertEquals(3.0, t.ratio);
        AccessProbe.write(t, "ratio:D", 0.1f);
        assertEquals((double) 0.1f, t.ratio);
        AccessProbe.write(t, "part:F", 0.1);
        assertEquals(0.1f, t.part);
        AccessProbe.write(t, "count:I", -2.9);
        assertEquals(-2, t.count, "truncated toward zero");
        AccessProbe.write(t, "text:$", "written");
        assertEquals("written", t.text);
        AccessProbe.write(t, "thing:#", t);
        assertSame(t, t.thing);
        AccessProbe.write(t, "flag:Z", true);
        assertTrue(t.flag);
        // An integer does not go into a boolean word, nor a reference into a
        // number: the value's word stays zero, and zero is written.
        AccessProbe.write(t, "flag:Z", 1);
        assertEquals(false, t.flag);
        AccessProbe.write(t, "count:I", "text");
        assertEquals(0, t.count);
        AccessProbe.write(t, "missing:I", 1);
    }

    @Test
    void aFieldThatIsOnlyStaticIsReadAndWrittenOnTheClass() {
        int before = Target.onlyStatic;
        try {
            Target t = new Target();
            assertEquals("I:" + before, AccessProbe.read(t, "onlyStatic:I"));
            AccessProbe.write(t, "onlyStatic:I", 4242);
            assertEquals(4242, Target.onlyStatic);
            assertEquals("static", AccessProbe.read(t, "staticText:$"));
            // A class-only access reads statics; instance fields have no object there.
            assertEquals("I:4242", AccessProbe.readOnClass(Target.class, "onlyStatic:I"));
            assertEquals("field I ()", AccessProbe.describeOnClass(Target.class, "count:I"));
            assertEquals("I:0", AccessProbe.readOnClass(Target.class, "count:I"));
        } finally {
            Target.onlyStatic = before;
        }
    }

    @Test
    void argumentsAreReusedAfterInvoke() {
        Object[] results = AccessProbe.invokeRounds(new Target(), "plus(II)I",
                rounds(args(3, 4), args(), args(10), args(1, 2, 99), args(5)));
        // (3,4); the same words again; the first word only; 99 past the last
        // parameter ignored; then the list starts at the first parameter again.
        assertArrayEquals(new Object[] {"I:7", "I:7", "I:14", "I:3", "I:7"}, results);
    }

    @Test
    void anIntegerForABooleanParameterLeavesItsWordButMovesOn() {
        Object[] results = AccessProbe.invokeRounds(new Target(), "pick(ZII)I",
                rounds(args(1, 10, 20), args(true, 10, 20), args(0L, 30, 40), args(false)));
        assertArrayEquals(new Object[] {"I:20", "I:10", "I:30", "I:40"}, results);
    }

    @Test
    void argumentsAndResultsConvertByTheirCodes() {
        Target t = new Target(9);
        assertArrayEquals(new Object[] {"J:" + (-3L << 33)},
                AccessProbe.invokeRounds(t, "wide(JI)J", rounds(args(-1L << 33, 3))));
        assertArrayEquals(new Object[] {d(6.0)}, AccessProbe.invokeRounds(t, "scale(DF)D", rounds(args(3, 2))));
        assertArrayEquals(new Object[] {f(3.5f)}, AccessProbe.invokeRounds(t, "half(F)F", rounds(args(7))));
        assertArrayEquals(new Object[] {"B:1"}, AccessProbe.invokeRounds(t, "negate(B)B", rounds(args(0x1ff))));
        assertArrayEquals(new Object[] {"C:0"}, AccessProbe.invokeRounds(t, "next(C)C", rounds(args(0xffff))));
        assertArrayEquals(new Object[] {"S:-2"}, AccessProbe.invokeRounds(t, "twice(S)S", rounds(args(0xffff))));
        assertArrayEquals(new Object[] {"Z:true", "Z:false"},
                AccessProbe.invokeRounds(t, "positive(I)Z", rounds(args(5), args(-5))));
        assertArrayEquals(new Object[] {"a/Target(9)", "a/null"},
                AccessProbe.invokeRounds(t, "join(Ljava/lang/String;Ljava/lang/Object;)Ljava/lang/String;",
                        rounds(args("a", t), args("a", null))));
        Object[] pair = AccessProbe.invokeRounds(t, "pair(II)[I", rounds(args(1, 2)));
        assertArrayEquals(new int[] {1, 2}, (int[]) pair[0]);
        assertArrayEquals(new Object[] {"V"}, AccessProbe.invokeRounds(t, "set(I)V", rounds(args(12))));
        assertEquals(12, t.count);
        assertArrayEquals(new Object[] {"Target(12)"},
                AccessProbe.invokeRounds(t, "toString()Ljava/lang/String;", rounds(args())));
        // A method called without arguments gets zero words.
        assertArrayEquals(new Object[] {"I:0"}, AccessProbe.invokeRounds(t, "plus(II)I", rounds(args())));
    }

    @Test
    void staticMethodsAreCalledOnTheClass() {
        assertArrayEquals(new Object[] {"LOUD"},
                AccessProbe.invokeRounds(new Target(),
                        "shout(Ljava/lang/String;)Ljava/lang/String;", rounds(args("loud"))));
        assertArrayEquals(new Object[] {"QUIET"},
                AccessProbe.invokeRoundsOnClass(Target.class,
                        "shout(Ljava/lang/String;)Ljava/lang/String;", rounds(args("quiet"))));
        assertArrayEquals(new Object[] {"V", "V"},
                AccessProbe.invokeRoundsOnClass(Target.class, "touch(I)V", rounds(args(31), args())));
        assertEquals(31, Target.touched, "the second call reused the first one's word");
        // An instance method of a class-only access has no object: nothing is called.
        assertArrayEquals(new Object[] {"I:0"},
                AccessProbe.invokeRoundsOnClass(Target.class, "plus(II)I", rounds(args(1, 2))));
        // A missing method returns the untouched result.
        assertArrayEquals(new Object[] {"I:0"},
                AccessProbe.invokeRounds(new Target(), "nope(I)I", rounds(args(1))));
    }

    @Test
    void constructorsRunOnAllocatedObjects() {
        Target one = (Target) AccessProbe.construct(Target.class, "(I)", args(41));
        assertEquals(41, one.count);
        Target three = (Target) AccessProbe.construct(Target.class, "(Ljava/lang/String;IJ)",
                args("made", 2, 1L << 35));
        assertEquals("made", three.text);
        assertEquals(2, three.count);
        assertEquals(1L << 35, three.big);
        assertNull(AccessProbe.construct(Target.class, "(Z)", args(true)));
    }

    @Test
    void lookupsLeaveNoExceptionOfTheirOwn() {
        boolean[] found = AccessProbe.findClasses(new String[] {
            "nuv/fx/Font", "Ljava/io/IOException;", "no/such/Thing", "Lno/such/Thing;", "[I", ""});
        assertArrayEquals(new boolean[] {true, true, false, false, true, false}, found);
    }

    @Test
    void anExceptionPendingBeforeALookupIsStillPendingAfterIt() {
        boolean[] found = new boolean[6];
        IllegalStateException e = assertThrows(IllegalStateException.class,
                () -> AccessProbe.lookupsWithPending(new String[] {"no/such/Thing", "java/util/Vector"}, found,
                        "thrown first"));
        assertEquals("thrown first", e.getMessage());
        assertArrayEquals(new boolean[] {false, true, true, false, true, false}, found);
    }

    @Test
    void nullReferencesAreTakenQuietly() {
        assertEquals("length=0 liveLength=3 element=0 region=7 class=0 superOfNull=0 countFound=1 "
                + "instanceField=0 nullField=0 nullStatic=0 nullLookup=0 outOfNull=0 outOfMissing=1 wrapNull=0 "
                + "throwNull=0 pending=0",
                AccessProbe.nullSafety(new int[3]));
    }

    @Test
    void newArraysByTypeCode() {
        assertInstanceOf(boolean[].class, AccessProbe.newArray("Z", 2));
        assertInstanceOf(byte[].class, AccessProbe.newArray("B", 2));
        assertInstanceOf(char[].class, AccessProbe.newArray("C", 2));
        assertInstanceOf(short[].class, AccessProbe.newArray("S", 2));
        assertEquals(3, ((int[]) AccessProbe.newArray("I", 3)).length);
        assertInstanceOf(long[].class, AccessProbe.newArray("J", 2));
        assertInstanceOf(float[].class, AccessProbe.newArray("F", 2));
        assertInstanceOf(double[].class, AccessProbe.newArray("Double", 2), "only the first character counts");
        String[] strings = (String[]) AccessProbe.newArray("Ljava/lang/String;", 4);
        assertArrayEquals(new String[4], strings);
        assertInstanceOf(int[][].class, AccessProbe.newArray("[I", 2));
        assertEquals(0, ((Object[]) AccessProbe.newArray("Ljava/lang/Object;", 0)).length);
        for (String unknown : new String[] {"X", "V", "", "java/lang/String"}) {
            assertNull(AccessProbe.newArray(unknown, 2), unknown);
        }
        // A class that is not there gives null, its exception left pending.
        assertThrows(NoClassDefFoundError.class, () -> AccessProbe.newArray("Lno/such/Thing;", 2));
    }

    @Test
    void stringRegionsCopyExactlyTheUnitsAsked() {
        String s = "a\u0000\u20ac\ud83d\ude00z";
        assertEquals("6|\u20ac\ud83d", AccessProbe.stringRegion(s, 2, 2));
        assertEquals("6|" + s, AccessProbe.stringRegion(s, 0, 6));
        assertEquals("6|", AccessProbe.stringRegion(s, 6, 0));
        assertEquals("0|", AccessProbe.stringRegion("", 0, 0));
    }

    @Test
    void arrayRegionsOfEveryType() {
        boolean[] z = {true, true, false, false};
        AccessProbe.reverseInside(z, "Z");
        assertArrayEquals(new boolean[] {true, false, true, false}, z);
        byte[] b = {1, 2, -3, 4};
        AccessProbe.reverseInside(b, "B");
        assertArrayEquals(new byte[] {1, -3, 2, 4}, b);
        char[] c = {'a', 'b', '￿', 'd'};
        AccessProbe.reverseInside(c, "C");
        assertArrayEquals(new char[] {'a', '￿', 'b', 'd'}, c);
        short[] s = {1, -2, 3, 4, 5};
        AccessProbe.reverseInside(s, "S");
        assertArrayEquals(new short[] {1, 4, 3, -2, 5}, s);
        int[] i = {1, Integer.MIN_VALUE, 3, 4};
        AccessProbe.reverseInside(i, "I");
        assertArrayEquals(new int[] {1, 3, Integer.MIN_VALUE, 4}, i);
        long[] j = {1, Long.MIN_VALUE, 1L << 40, 4};
        AccessProbe.reverseInside(j, "J");
        assertArrayEquals(new long[] {1, 1L << 40, Long.MIN_VALUE, 4}, j);
        float[] f = {1, 2.5f, -0f, 4};
        AccessProbe.reverseInside(f, "F");
        assertArrayEquals(new float[] {1, -0f, 2.5f, 4}, f);
        double[] d = {1, 0.1, Double.NaN, 4};
        AccessProbe.reverseInside(d, "D");
        assertArrayEquals(new double[] {1, Double.NaN, 0.1, 4}, d);
        String[] o = {"a", "b", null, "d"};
        AccessProbe.reverseInside(o, "L");
        assertArrayEquals(new String[] {"a", null, "b", "d"}, o);
    }

    @Test
    void notifyAllWakesWaitersAndSameObjectCompares() throws Exception {
        Object lock = new Object();
        CountDownLatch waiting = new CountDownLatch(1);
        boolean[] woken = {false};
        Thread waiter = new Thread(() -> {
            synchronized (lock) {
                waiting.countDown();
                try {
                    lock.wait(60_000);
                    woken[0] = true;
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            }
        });
        waiter.start();
        assertTrue(waiting.await(30, TimeUnit.SECONDS));
        synchronized (lock) {
            // The waiter has released the lock inside wait once we hold it.
        }
        long start = System.nanoTime();
        AccessProbe.notifyAllOf(lock);
        waiter.join(30_000);
        assertTrue(woken[0]);
        assertTrue(System.nanoTime() - start < TimeUnit.SECONDS.toNanos(30));
        assertTrue(AccessProbe.sameObject(lock, lock));
        assertEquals(false, AccessProbe.sameObject(lock, new Object()));
        assertTrue(AccessProbe.sameObject(null, null));
    }
}
