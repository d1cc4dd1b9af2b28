package bridgetest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import nuvbridge.BridgeError;
import nuvtest.BridgeMisuse;
import nuvtest.BridgeProbe;
import nuvtest.BridgeProbe.Callee;
import nuvtest.BridgeProbe.Fields;
import org.junit.jupiter.api.Test;

/** The bridge against its own test DLL: JNI forwarding and failure reports. */
class BridgeTest {
    @Test
    void primitivesCrossAtFullWidth() {
        assertEquals(5, BridgeProbe.add(2, 3));
        assertEquals(Integer.MIN_VALUE, BridgeProbe.add(Integer.MAX_VALUE, 1));
        assertEquals(3L << 40, BridgeProbe.triple(1L << 40));
        assertEquals(-3L, BridgeProbe.triple(-1));
        assertEquals(1.5f, BridgeProbe.half(3f));
        assertFalse(BridgeProbe.not(true));
        assertTrue(BridgeProbe.not(false));
        assertEquals('\uffff', BridgeProbe.nextChar('\ufffe'));
        assertEquals((byte) 128, BridgeProbe.negate((byte) -128));
        assertEquals((short) 5, BridgeProbe.negateShort((short) -5));
        // Floats and doubles in registers and on the stack, mixed with integers.
        double expected = 1 + 2.5 + 3.25 + (1L << 33) + 0.75 + 100.125 + (-2) + 'A' + (-7) + 1000;
        assertEquals(expected, BridgeProbe.mix(1, 2.5f, 3.25, 1L << 33, 0.75f, 100.125, (byte) -2, 'A', (short) -7, true));
        assertEquals(42, new BridgeProbe(40).instanceAdd(2));
    }

    @Test
    void namesAreMangledAndUnexportedNativesStayUnbound() {
        assertEquals(8, BridgeProbe.over(7));
        assertEquals(3, BridgeProbe.over("abc"));
        assertEquals(7, BridgeProbe.under_score());
        assertThrows(UnsatisfiedLinkError.class, BridgeProbe::missing);
    }

    @Test
    void stringsCrossBothWays() {
        assertEquals("<h\u00e9llo \u20ac \ud83d\ude00>", BridgeProbe.echoUtf("h\u00e9llo \u20ac \ud83d\ude00"));
        assertEquals("<>", BridgeProbe.echoUtf(""));
        assertEquals("\u20acba\u0000", BridgeProbe.reverseChars("\u0000ab\u20ac"));
        assertEquals("", BridgeProbe.reverseChars(""));
        assertEquals("\u00e9l|233,108|104", BridgeProbe.regions("h\u00e9llo", 1, 2));
        assertThrows(StringIndexOutOfBoundsException.class, () -> BridgeProbe.regions("abc", 2, 5));
    }

    @Test
    void malformedRequestsEndTheCallNotTheJvm() {
        // What a request that went wrong on the way looks like to the JVM
        // side: each is refused before the VM sees a pointer or length of it.
        String[][] cases = {
            {"0", "a request for JNI slot 2, which the bridge does not serve"},
            {"1", "a malformed request for JNI NewStringUTF: a text without its terminating NUL"},
            {"2", "ReleaseStringUTFChars of 0x714a6a0090, which no Get function of this thread handed out"},
            {"3", "SetByteArrayRegion of 4 elements carries 2 bytes"},
            {"4", "NewString of 10 units carries 4 bytes"},
            {"5", "a malformed request for JNI GetArrayLength"},
            {"6", "ReleaseIntArrayElements of memory from GetStringUTFChars"},
            {"7", "a malformed request for JNI GetArrayLength"},
        };
        for (String[] c : cases) {
            byte[] bytes = {1, 2, 3, 4, 5, 6, 7, 8};
            BridgeError e = assertThrows(BridgeError.class,
                () -> BridgeProbe.badRequest(Integer.parseInt(c[0]), "text", bytes), c[0]);
            assertTrue(e.getMessage().contains("badRequest: bridge protocol: " + c[1]), e.getMessage());
            assertArrayEquals(new byte[] {1, 2, 3, 4, 5, 6, 7, 8}, bytes, c[0]);
            // The next call goes through on a connection of its own.
            assertEquals(5, BridgeProbe.add(2, 3), c[0]);
            assertEquals("<ok>", BridgeProbe.echoUtf("ok"), c[0]);
        }
    }

    @Test
    void arraysCopyBackByReleaseMode() {
        int[] ints = {1, 2, 3, 1 << 30};
        assertEquals(6L + (1 << 30), BridgeProbe.sumElements(ints));
        assertArrayEquals(new int[] {1, 2, 3, 1 << 30}, ints, "JNI_ABORT drops the changes");
        double[] ds = {1.5, -2};
        BridgeProbe.doubleElements(ds, false);
        assertArrayEquals(new double[] {3, -4}, ds);
        BridgeProbe.doubleElements(ds, true);
        assertArrayEquals(new double[] {6, -8}, ds, "JNI_COMMIT copies back, the later JNI_ABORT does not");
        long[] ls = {1, 2, 3, Long.MIN_VALUE};
        BridgeProbe.reverseRegion(ls);
        assertArrayEquals(new long[] {Long.MIN_VALUE, 3, 2, 1}, ls);
        byte[] bs = {1, 2, -3};
        assertEquals(0, BridgeProbe.criticalSum(bs));
        assertArrayEquals(new byte[] {2, 3, -2}, bs);
        assertThrows(ArrayIndexOutOfBoundsException.class, () -> BridgeProbe.badRegion(new byte[3]));
        assertThrows(ArrayIndexOutOfBoundsException.class, () -> BridgeProbe.wildRegion(new long[3], 0));
        assertThrows(StringIndexOutOfBoundsException.class, () -> BridgeProbe.wildRegion("abc", 1));
        assertThrows(StringIndexOutOfBoundsException.class, () -> BridgeProbe.wildRegion("abc", 2));
        byte[] copy = new byte[3];
        assertEquals('\u20ac', BridgeProbe.criticalCopy(bs, copy, "x\u20ac"));
        assertArrayEquals(bs, copy, "regions held at once");
        assertArrayEquals(new Object[] {"s0", "s1", "s2"}, BridgeProbe.makeArray(3));
        assertEquals(0, BridgeProbe.makeArray(0).length);
    }

    @Test
    void exceptionsAreTheJvmsOwn() {
        IllegalStateException e = assertThrows(IllegalStateException.class, () -> BridgeProbe.throwIt("from the DLL"));
        assertEquals("from the DLL", e.getMessage());
        assertEquals("from Java", BridgeProbe.catchIt(new Callee()));
    }

    @Test
    void everyCallFormDecodesItsArguments() {
        String one = "1/2.5/3.25/" + (1L << 40) + "/-5/true/x/-300/t";
        assertEquals(one + "," + one + ",2.5,6,T," + ((1L << 33) + 1) + ",callee,base,t",
                BridgeProbe.callForms(new Callee()));
    }

    @Test
    void fieldsOfEveryKind() {
        Fields f = new Fields();
        BridgeProbe.touchFields(f);
        assertEquals(42, f.i);
        assertEquals(2.5f, f.f);
        assertEquals(2.5, f.d);
        assertEquals((1L << 50) - 1, f.j);
        assertTrue(f.z);
        assertEquals("set", f.s);
        assertEquals(2.0f, Fields.sf);
        assertEquals(4.5, Fields.sd);
        assertEquals(15, Fields.sj);
    }

    @Test
    void callsNestBetweenJavaAndTheDll() {
        assertEquals(20, BridgeProbe.reenter(20));
        assertEquals(500, BridgeProbe.callbacks(500));
        // local 1, global 2, weak global 3; a weak and a strong ref to one class are the same object
        assertEquals(123, BridgeProbe.refs());
    }

    @Test
    void eachThreadHasItsOwnConnection() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(8);
        try {
            List<Future<Integer>> results = new ArrayList<>();
            for (int t = 0; t < 8; t++) {
                final int seed = t;
                results.add(pool.submit((Callable<Integer>) () -> {
                    int sum = 0;
                    for (int k = 0; k < 25; k++) {
                        sum += BridgeProbe.add(seed, k) - k;
                        sum += BridgeProbe.callbacks(10) - 10;
                        sum += BridgeProbe.reenter(3) - 3;
                    }
                    return sum;
                }));
            }
            for (int t = 0; t < 8; t++) {
                assertEquals(25 * t, results.get(t).get(120, TimeUnit.SECONDS));
            }
        } finally {
            pool.shutdownNow();
        }
    }

    @Test
    void concurrentCallsRunOnSeparateHostThreads() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(8);
        try {
            List<Future<Integer>> ids = new ArrayList<>();
            for (int t = 0; t < 8; t++) {
                ids.add(pool.submit(() -> BridgeProbe.rendezvous(1, 8)));
            }
            java.util.Set<Integer> distinct = new java.util.HashSet<>();
            for (Future<Integer> f : ids) {
                int id = f.get(60, TimeUnit.SECONDS);
                assertTrue(id > 0, "all eight calls were inside the DLL at once");
                distinct.add(id);
            }
            assertEquals(8, distinct.size());
        } finally {
            pool.shutdownNow();
        }
    }

    private static BridgeError fails(Runnable r) {
        return assertTimeoutPreemptively(Duration.ofSeconds(60), () -> assertThrows(BridgeError.class, r::run));
    }

    @Test
    void aCrashInTheDllIsReported() {
        String m = fails(BridgeMisuse::crash).getMessage();
        assertTrue(m.contains("Java_nuvtest_BridgeMisuse_crash"), m);
        assertTrue(m.contains("0xC0000005") && m.contains("EXCEPTION_ACCESS_VIOLATION"), m);
        assertTrue(m.contains("writing address 0x0"), m);
        assertEquals(5, BridgeProbe.add(2, 3), "the thread gets a fresh connection afterwards");
        m = fails(BridgeMisuse::crashInSystem).getMessage();
        assertTrue(m.contains("0xC0000005") && m.contains("msvcrt.dll+0x"), m);
        assertTrue(BridgeMisuse.caughtBySystem(), "a fault Windows handles itself is not a crash");
        m = fails(BridgeMisuse::throwThenCrash).getMessage();
        assertTrue(m.contains("Java_nuvtest_BridgeMisuse_throwThenCrash") && m.contains("0xC0000005"), m);
    }

    @Test
    void unsupportedJniFunctionsAreNamed() {
        String m = fails(BridgeMisuse::getJavaVM).getMessage();
        assertTrue(m.contains("JNI GetJavaVM") && m.contains("not supported"), m);
        m = fails(BridgeMisuse::registerNatives).getMessage();
        assertTrue(m.contains("JNI RegisterNatives") && m.contains("not supported"), m);
        m = fails(() -> BridgeMisuse.badRelease(new int[2])).getMessage();
        assertTrue(m.contains("ReleaseIntArrayElements") && m.contains("not handed out"), m);
        m = fails(() -> BridgeMisuse.mismatchedRelease(new int[2])).getMessage();
        assertTrue(m.contains("JNI ReleaseByteArrayElements") && m.contains("came from GetIntArrayElements"), m);
        m = fails(() -> BridgeMisuse.nullRegion(new int[2])).getMessage();
        assertTrue(m.contains("JNI SetIntArrayRegion") && m.contains("null buffer for 2 elements"), m);
        m = fails(BridgeMisuse::nullString).getMessage();
        assertTrue(m.contains("JNI NewString") && m.contains("null characters"), m);
    }

    @Test
    void jniFromAnotherThreadIsReported() {
        String m = fails(BridgeMisuse::otherThread).getMessage();
        assertTrue(m.contains("JNI GetVersion") && m.contains("not on the thread of the native call"), m);
        assertEquals(5, BridgeProbe.add(2, 3));
    }

    @Test
    void theDllEndingTheCallsThreadIsReported() {
        String m = fails(BridgeMisuse::exitThread).getMessage();
        assertTrue(m.contains("ended inside the DLL") && m.contains("Java_nuvtest_BridgeMisuse_exitThread"), m);
        assertEquals(5, BridgeProbe.add(2, 3));
    }

    @Test
    void theHostDyingIsReportedAndTheHostRestarts() {
        String m = fails(BridgeMisuse::exitHost).getMessage();
        assertTrue(m.contains("bridge host ended (exit status 42)"), m);
        assertEquals(5, BridgeProbe.add(2, 3));
        assertNull(null);
    }
}
