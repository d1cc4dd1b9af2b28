package accesstest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import nuv.net.rapi.RapiException;
import nuvtest.FrameProbe;
import org.junit.jupiter.api.Test;

/** The call frame of the natives: strings, exceptions and native handles, against the real JVM. */
class FrameTest {
    static byte[] bytes(int... values) {
        byte[] b = new byte[values.length];
        for (int i = 0; i < values.length; i++) {
            b[i] = (byte) values[i];
        }
        return b;
    }

    @Test
    void javaStringsBecomeModifiedUtf8() {
        assertEquals("/null", FrameProbe.utf8Of(null));
        assertEquals("/text", FrameProbe.utf8Of(""));
        assertEquals("41c080/text", FrameProbe.utf8Of("A\u0000"));
        assertEquals("7fc280dfbfe0a080/text", FrameProbe.utf8Of("\u007f\u0080\u07ff\u0800"));
        // A surrogate pair: two three-byte sequences, not one four-byte one.
        assertEquals("eda0bdedb880/text", FrameProbe.utf8Of("\ud83d\ude00"));
        assertEquals("efbfbf/text", FrameProbe.utf8Of("\uffff"));
    }

    @Test
    void stringsComeBackAsTheyWent() {
        String[] samples = {"", "plain", "\u0000", "a\u0000b", "\u00e9\u20ac", "\ud83d\ude00", "\ud800", "\udfff x",
            "x".repeat(255) + "\u20ac", "y\u00e9".repeat(700)};
        for (String s : samples) {
            assertEquals(s, FrameProbe.roundTrip(s));
        }
        assertEquals("", FrameProbe.roundTrip(null), "a null string reads as the empty text");
        assertEquals("A\u0000", FrameProbe.fromUtf8(bytes(0x41, 0xc0, 0x80)));
        assertEquals("\ud83d\ude00", FrameProbe.fromUtf8(bytes(0xed, 0xa0, 0xbd, 0xed, 0xb8, 0x80)));
        assertEquals("", FrameProbe.fromUtf8(new byte[0]));
        assertNull(FrameProbe.fromUtf8(null));
    }

    @Test
    void objectTextComesFromToString() {
        Object o = new Object() {
            @Override
            public String toString() {
                return "\u00e9 obj";
            }
        };
        assertEquals("[\u00e9 obj]", FrameProbe.appendTexts("[", o, "]"));
        assertEquals("[42]", FrameProbe.appendTexts("[", 42, "]"));
        assertEquals("[]", FrameProbe.appendTexts("[", null, "]"));
        Object nothing = new Object() {
            @Override
            public String toString() {
                return null;
            }
        };
        assertEquals("[]", FrameProbe.appendTexts("[", nothing, "]"));
        assertEquals("ab", FrameProbe.appendTexts(null, "", "ab"));
        Object failing = new Object() {
            @Override
            public String toString() {
                throw new UnsupportedOperationException("no text");
            }
        };
        UnsupportedOperationException e = assertThrows(UnsupportedOperationException.class,
                () -> FrameProbe.appendTexts("[", failing, "]"));
        assertEquals("no text", e.getMessage());
    }

    @Test
    void exceptionsAreMadeWithOrWithoutAMessage() {
        Throwable withMessage = FrameProbe.newException("Ljava/io/IOException;", "disk \u20ac");
        assertInstanceOf(IOException.class, withMessage);
        assertEquals("disk \u20ac", withMessage.getMessage());
        Throwable without = FrameProbe.newException("Ljava/lang/IllegalThreadStateException;", null);
        assertInstanceOf(IllegalThreadStateException.class, without);
        assertNull(without.getMessage());
        Throwable rapi = FrameProbe.newException("Lnuv/net/rapi/RapiException;", "");
        assertInstanceOf(RapiException.class, rapi);
        assertEquals("", rapi.getMessage());
        assertNull(FrameProbe.newException("Lno/such/Exception;", "x"));
        assertNull(FrameProbe.newException("Lnuvtest/FrameProbe$Quiet;", "x"), "no message constructor");
    }

    @Test
    void throwJavaExceptionUsesTheNoArgumentConstructor() {
        for (Class<? extends Throwable> c : List.of(IOException.class, NullPointerException.class,
                InterruptedException.class, RapiException.class)) {
            String descriptor = "L" + c.getName().replace('.', '/') + ";";
            Throwable t = assertThrows(c, () -> FrameProbe.throwJava(descriptor));
            assertNull(t.getMessage());
        }
    }

    @Test
    void throwTerrorUsesTheErrorsText() {
        RapiException utf8 = assertThrows(RapiException.class,
                () -> FrameProbe.throwTerror("Lnuv/net/rapi/RapiException;", 2, "Gone \u00e9\ud83d\ude00"));
        assertEquals("Gone \u00e9\ud83d\ude00", utf8.getMessage());
        IOException wide = assertThrows(IOException.class,
                () -> FrameProbe.throwTerror("Ljava/io/IOException;", 3, "wide \u20ac"));
        assertEquals("wide \u20ac", wide.getMessage());
        assertEquals(1, FrameProbe.lastErrorCount(), "the error stays with the caller");
        IOException noText = assertThrows(IOException.class,
                () -> FrameProbe.throwTerror("Ljava/io/IOException;", 1, null));
        assertEquals("", noText.getMessage(), "the String constructor even for no text");
        IOException noError = assertThrows(IOException.class,
                () -> FrameProbe.throwTerror("Ljava/io/IOException;", 0, null));
        assertEquals("", noError.getMessage());
    }

    @Test
    void throwIoErrorChoosesItsMessage() {
        String[][] cases = {
            // mode, error text, fallback, message
            {"0", null, null, "Unknown error."},
            {"0", null, "Cannot Shell Execute the file", "Cannot Shell Execute the file"},
            {"1", null, null, ""},
            {"1", null, "fallback", "fallback"},
            {"2", "Access is denied.", "fallback", "Access is denied."},
            {"3", "wide \u00e9", null, "wide \u00e9"},
        };
        for (String[] c : cases) {
            IOException e = assertThrows(IOException.class,
                    () -> FrameProbe.throwIoError(Integer.parseInt(c[0]), c[1], c[2]));
            assertEquals(c[3], e.getMessage(), String.join(",", String.valueOf(c[1]), String.valueOf(c[2])));
            if (!c[0].equals("0")) {
                assertEquals(1, FrameProbe.lastErrorCount(), "the caller's reference was taken");
            }
        }
    }

    @Test
    void throwIndexErrorGivesTheIndexInDecimal() {
        for (int index : new int[] {-1, 0, 7, Integer.MIN_VALUE, Integer.MAX_VALUE}) {
            IndexOutOfBoundsException e = assertThrows(IndexOutOfBoundsException.class,
                    () -> FrameProbe.throwIndexError(index));
            assertEquals(Integer.toString(index), e.getMessage());
        }
    }

    @Test
    void whatCannotBeMadeIsNotThrownAndLeavesNothingPending() {
        assertDoesNotThrow(() -> FrameProbe.throwJava("Lno/such/Exception;"));
        assertDoesNotThrow(() -> FrameProbe.throwTerror("Lno/such/Exception;", 2, "x"));
        assertDoesNotThrow(() -> FrameProbe.throwJava("Ljava/lang/Integer;"), "no () constructor");
        assertDoesNotThrow(() -> FrameProbe.throwTerror("Lnuvtest/FrameProbe$Quiet;", 2, "x"));
        // A constructor that throws: its exception is the one pending.
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                () -> FrameProbe.throwTerror("Lnuvtest/FrameProbe$Exploding;", 2, "boom"));
        assertEquals("from the constructor: boom", e.getMessage());
    }

    @Test
    void aPendingExceptionIsNeverThrownOver() {
        IllegalStateException e = assertThrows(IllegalStateException.class, FrameProbe::throwOverPending);
        assertEquals("first", e.getMessage());
    }

    @Test
    void framesOfInstanceAndStaticNatives() {
        assertTrue(new FrameProbe().frameSeesItself());
        assertEquals("noclass 0 notfound clean", FrameProbe.framesWithoutObject());
    }

    @Test
    void handlesNameTheirObjectsWhileTheyLive() {
        int before = FrameProbe.liveObjects();
        int a = FrameProbe.makeObject(11);
        int b = FrameProbe.makeObject(22);
        assertTrue(a > 0 && b > 0);
        assertNotEquals(a, b);
        assertEquals(11, FrameProbe.tagOf(a));
        assertEquals(22, FrameProbe.tagOf(b));
        assertEquals(a, FrameProbe.handleAgain(a), "one handle per object");
        assertEquals(before + 2, FrameProbe.liveObjects());

        FrameProbe holder = new FrameProbe();
        holder.adopt(b);
        assertEquals(b, holder.nativeObject);
        assertEquals(22, holder.ownTag());
        assertEquals(22, FrameProbe.tagOfField(holder));
        assertEquals(-1, new FrameProbe().ownTag(), "nativeObject 0 names nothing");
        assertEquals(-1, FrameProbe.tagOfField("no such field"));

        assertTrue(FrameProbe.dropObject(a));
        assertEquals(before + 1, FrameProbe.liveObjects(), "the last reference destroyed it");
        assertEquals(-1, FrameProbe.tagOf(a), "a stale handle names nothing");
        assertFalse(FrameProbe.dropObject(a));
        assertEquals(0, FrameProbe.handleAgain(a));
        assertTrue(FrameProbe.dropObject(b));
        assertEquals(-1, holder.ownTag());
        assertEquals(before, FrameProbe.liveObjects());
    }

    @Test
    void forgedHandlesNameNothing() {
        int other = FrameProbe.makeOther();
        int live = FrameProbe.makeObject(5);
        try {
            assertEquals(-1, FrameProbe.tagOf(other), "an object of another kind is not taken for one");
            for (int forged : new int[] {0, -1, Integer.MIN_VALUE, Integer.MAX_VALUE, live + 1, live - 1,
                    live ^ 0x40000000, live | 0xffff, live & 0x7fff0000, -live}) {
                if (forged != live) {
                    assertEquals(-1, FrameProbe.tagOf(forged), Integer.toHexString(forged));
                }
            }
            Random random = new Random(12345);
            for (int i = 0; i < 3000; i++) {
                int forged = random.nextInt();
                int tag = FrameProbe.tagOf(forged);
                assertEquals(forged == live ? 5 : -1, tag, Integer.toHexString(forged));
            }
            List<Integer> stale = new ArrayList<>();
            for (int i = 0; i < 2000; i++) {
                int h = FrameProbe.makeObject(1000 + i);
                assertTrue(FrameProbe.dropObject(h));
                stale.add(h);
            }
            int fresh = FrameProbe.makeObject(77);
            for (int h : stale) {
                assertEquals(-1, FrameProbe.tagOf(h));
            }
            assertEquals(77, FrameProbe.tagOf(fresh));
            assertTrue(FrameProbe.dropObject(fresh));
        } finally {
            FrameProbe.dropObject(live);
            FrameProbe.dropObject(other);
        }
        assertFalse(FrameProbe.reachedDeadObject());
    }

    @Test
    void handlesFromManyThreadsAtOnce() throws Exception {
        int before = FrameProbe.liveObjects();
        ExecutorService pool = Executors.newFixedThreadPool(6);
        try {
            List<Future<Integer>> results = new ArrayList<>();
            for (int t = 0; t < 6; t++) {
                int thread = t;
                results.add(pool.submit(() -> {
                    Random random = new Random(thread);
                    Map<Integer, Integer> mine = new HashMap<>();
                    int wrong = 0;
                    for (int i = 0; i < 300; i++) {
                        int tag = thread * 100000 + i;
                        int h = FrameProbe.makeObject(tag);
                        mine.put(h, tag);
                        int seen = FrameProbe.tagOf(random.nextInt());
                        wrong += seen == -2 ? 1 : 0;
                        if (random.nextBoolean()) {
                            int drop = mine.keySet().iterator().next();
                            wrong += FrameProbe.tagOf(drop) == mine.remove(drop) ? 0 : 1;
                            wrong += FrameProbe.dropObject(drop) ? 0 : 1;
                            wrong += FrameProbe.tagOf(drop) == -1 ? 0 : 1;
                        }
                    }
                    for (int h : mine.keySet()) {
                        wrong += FrameProbe.tagOf(h) == mine.get(h) ? 0 : 1;
                        wrong += FrameProbe.dropObject(h) ? 0 : 1;
                    }
                    return wrong;
                }));
            }
            for (Future<Integer> f : results) {
                assertEquals(0, f.get(120, TimeUnit.SECONDS));
            }
        } finally {
            pool.shutdownNow();
        }
        assertEquals(before, FrameProbe.liveObjects());
        assertFalse(FrameProbe.reachedDeadObject());
    }
}
