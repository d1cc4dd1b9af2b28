package registrytest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import nuv.sys.registry.RegistryKey;
import nuv.sys.registry.RegistryValue;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** The desktop registry through RegistryKey, under an HKCU key of this run's own. */
class RegistryTest {
    static final int HKCU = 2;
    static final String BASE = "Software\\nuv-tests\\registry-" + ProcessHandle.current().pid();

    static RegistryKey key(String sub) {
        return new RegistryKey(HKCU, BASE + (sub.isEmpty() ? "" : "\\" + sub), true, true, false);
    }

    static RegistryKey existing(String sub) {
        return new RegistryKey(HKCU, BASE + "\\" + sub, true, false, false);
    }

    static RegistryValue read(RegistryKey key, String name) {
        RegistryValue v = new RegistryValue();
        assertTrue(key.getNamedValue(name, v), "value " + name);
        return v;
    }

    @BeforeAll
    static void start() throws Exception {
        WineRegistry.removeHkcu(BASE);
        assertTrue(key("").checkValid());
    }

    @AfterAll
    static void end() throws Exception {
        WineRegistry.removeHkcu(BASE);
        assertFalse(existing("").checkValid());
    }

    @Test
    void pathsAndNamesHoldingNulNameNothing() {
        NulNames.check(HKCU, BASE, false);
    }

    @Test
    void everyKindWrittenAndReadBack() {
        RegistryKey k = key("kinds");
        String longText = "x".repeat(5000);
        Object[][] strings = {{"s", "plain", false}, {"empty", "", false}, {"long", longText, false},
            {"utf8", "Grüße €", false}, {"exp", "%SystemRoot%\\x", true}, {"expEmpty", "", true}};
        for (Object[] c : strings) {
            assertTrue(k.setAStringValue((String) c[0], (String) c[1], (Boolean) c[2]));
        }
        for (Object[] c : strings) {
            RegistryValue v = new RegistryValue();
            Object marker = new Object();
            v.value = marker;
            v.expanding = "untouched";
            assertTrue(k.getNamedValue((String) c[0], v));
            if ((Boolean) c[2]) {
                assertEquals(c[1], v.expanding, "not expanded");
                assertSame(marker, v.value);
            } else {
                assertEquals(c[1], v.value);
                assertEquals("untouched", v.expanding);
            }
        }
        int[] ints = {0, 1, -1, Integer.MIN_VALUE, Integer.MAX_VALUE, 0x01020304};
        for (int i : ints) {
            assertTrue(k.setAnIntValue("i" + i, i));
            RegistryValue v = read(k, "i" + i);
            assertEquals(i, v.intValue);
            assertNull(v.value);
        }
        byte[][] blobs = {{}, {0}, {1, 2, 3, (byte) 0xFF, 0, 7}, new byte[70000]};
        blobs[3][69999] = 9;
        for (int b = 0; b < blobs.length; b++) {
            assertTrue(k.setABinaryValue("b" + b, blobs[b]));
            assertArrayEquals(blobs[b], (byte[]) read(k, "b" + b).value);
        }
        assertTrue(k.setABinaryValue("bnull", null));
        assertArrayEquals(new byte[0], (byte[]) read(k, "bnull").value);
        // A null string value is the empty string.
        assertTrue(k.setAStringValue("snull", null, false));
        assertEquals("", read(k, "snull").value);
        // A value replaced by one of another kind.
        assertTrue(k.setAnIntValue("s2", 5));
        assertTrue(k.setAStringValue("s2", "now text", false));
        assertEquals("now text", read(k, "s2").value);
        assertFalse(k.getNamedValue("missing", new RegistryValue()));
        assertTrue(k.deleteAValue("s2"));
        assertFalse(k.deleteAValue("s2"));
        assertFalse(k.getNamedValue("s2", new RegistryValue()));
    }

    @Test
    void wineToolsSeeWhatWasWrittenAndTheOtherWayRound() throws Exception {
        RegistryKey k = key("cross");
        assertTrue(k.setAStringValue("text", "hello world", false));
        assertTrue(k.setAnIntValue("number", 0x1234abcd));
        assertTrue(k.setABinaryValue("bytes", new byte[] {1, (byte) 0xAB}));
        assertTrue(k.setAStringValue("exp", "%TEMP%\\y", true));
        String path = BASE + "\\cross";
        assertEquals("text REG_SZ hello world", WineRegistry.query(path, "text"));
        assertEquals("number REG_DWORD 0x1234abcd", WineRegistry.query(path, "number"));
        assertEquals("bytes REG_BINARY 01AB", WineRegistry.query(path, "bytes"));
        assertEquals("exp REG_EXPAND_SZ %TEMP%\\y", WineRegistry.query(path, "exp"));

        WineRegistry.importLines("[HKEY_CURRENT_USER\\" + path + "\\seeded]",
                "\"big\"=hex(5):00,00,01,02",
                "\"multi\"=hex(7):61,00,62,00,00",
                "\"unterminated\"=hex(1):61,62,63",
                "\"inner0\"=hex(1):61,00,62,63,00",
                "\"dword\"=dword:fffffffe",
                "@=\"the default\"");
        RegistryKey seeded = existing("cross\\seeded");
        assertEquals(258, read(seeded, "big").intValue, "REG_DWORD_BIG_ENDIAN 00 00 01 02");
        assertEquals(-2, read(seeded, "dword").intValue);
        assertEquals("abc", read(seeded, "unterminated").value);
        assertEquals("a", read(seeded, "inner0").value);
        // REG_MULTI_SZ has kind 0: only the name is stored.
        RegistryValue multi = new RegistryValue();
        multi.value = "kept";
        String name = new String("multi");
        assertFalse(seeded.getNamedValue(name, multi));
        assertSame(name, multi.name);
        assertEquals("kept", multi.value);
        // The default value, by the empty and by the null name.
        RegistryValue byEmpty = read(seeded, "");
        assertEquals("the default", byEmpty.value);
        RegistryValue byNull = new RegistryValue();
        assertTrue(seeded.getNamedValue(null, byNull));
        assertEquals("the default", byNull.value);
        assertEquals("", byNull.name);
        assertTrue(seeded.setAStringValue(null, "new default", false));
        String defaultLine = WineRegistry.run("reg", "query", "HKCU\\" + path + "\\seeded", "/ve");
        assertTrue(defaultLine.contains("REG_SZ") && defaultLine.contains("new default"), defaultLine);
        assertEquals("new default", read(seeded, "").value);
    }

    @Test
    void valuesByIndex() {
        RegistryKey k = key("indexed");
        assertTrue(k.setAStringValue("one", "1", false));
        assertTrue(k.setAnIntValue("two", 2));
        assertTrue(k.setABinaryValue("three", new byte[] {3}));
        assertEquals(3, k.getValueCount());
        List<String> names = new ArrayList<>();
        for (int i = 0; i < 3; i++) {
            RegistryValue v = new RegistryValue();
            assertTrue(k.getIndexedValue(i, v));
            names.add(v.name);
            if (v.name.equals("two")) {
                assertEquals(2, v.intValue);
            }
        }
        Collections.sort(names);
        assertEquals(Arrays.asList("one", "three", "two"), names);
        for (int bad : new int[] {-1, 3, 1000}) {
            IndexOutOfBoundsException e = assertThrows(IndexOutOfBoundsException.class,
                    () -> k.getIndexedValue(bad, new RegistryValue()));
            assertEquals(Integer.toString(bad), e.getMessage());
        }
        // A name too long for the enumeration ends it at its index.
        RegistryKey longNames = key("longnames");
        assertTrue(longNames.setAnIntValue("a", 1));
        assertTrue(longNames.setAnIntValue("v".repeat(259), 2));
        assertTrue(longNames.setAnIntValue("w".repeat(260), 3));
        assertTrue(longNames.setAnIntValue("z", 4));
        assertEquals(4, longNames.getValueCount());
        assertEquals(3, read(longNames, "w".repeat(260)).intValue, "readable by name");
        int readable = 0;
        try {
            for (int i = 0; i < 4; i++) {
                longNames.getIndexedValue(i, new RegistryValue());
                readable++;
            }
        } catch (IndexOutOfBoundsException e) {
            assertEquals(Integer.toString(readable), e.getMessage());
        }
        assertTrue(readable < 4, "the 260-character name is not enumerated");
    }

    @Test
    void subKeysInEveryOrder() {
        String[] created = {"b", "A", "c", "Delta", "alpha", "B2"};
        for (String s : created) {
            assertTrue(key("sorted\\" + s).checkValid());
        }
        RegistryKey k = existing("sorted");
        assertEquals(created.length, k.getSubKeyCount());
        String[] enumerated = (String[]) k.getSubKeys(1);
        assertEquals(created.length, enumerated.length);
        for (int i = 0; i < enumerated.length; i++) {
            assertEquals(enumerated[i], k.getSubKey(i));
        }
        String[] ascending = enumerated.clone();
        Arrays.sort(ascending, String.CASE_INSENSITIVE_ORDER);
        String[] descending = ascending.clone();
        Collections.reverse(Arrays.asList(descending));
        assertArrayEquals(ascending, (String[]) k.getSubKeys(0));
        assertArrayEquals(ascending, (String[]) k.getSubKeys(2), "distinct key names: case changes nothing");
        assertArrayEquals(descending, (String[]) k.getSubKeys(4));
        assertArrayEquals(descending, (String[]) k.getSubKeys(6));
        assertArrayEquals(new int[] {0, 1, 2, 3, 4, 5}, (int[]) k.getSubKeys(9));
        int[] sortedIndexes = (int[]) k.getSubKeys(8);
        long[] sortedLongs = (long[]) k.getSubKeys(24);
        long[] descendingLongs = (long[]) k.getSubKeys(20);
        assertArrayEquals(new long[] {0, 1, 2, 3, 4, 5}, (long[]) k.getSubKeys(17));
        for (int i = 0; i < ascending.length; i++) {
            assertEquals(ascending[i], enumerated[sortedIndexes[i]]);
            assertEquals(sortedIndexes[i], sortedLongs[i]);
            assertEquals(descending[i], enumerated[(int) descendingLongs[i]]);
        }
        for (int bad : new int[] {-1, created.length}) {
            IndexOutOfBoundsException e = assertThrows(IndexOutOfBoundsException.class, () -> k.getSubKey(bad));
            assertEquals(Integer.toString(bad), e.getMessage());
        }
        RegistryKey empty = key("sorted\\b");
        assertEquals(0, ((String[]) empty.getSubKeys(0)).length);
        assertEquals(0, ((int[]) empty.getSubKeys(8)).length);
        assertEquals(0, ((long[]) empty.getSubKeys(16)).length);
    }

    @Test
    void manySubKeysSortedWithinTheLocalReferenceLimit() throws Exception {
        int n = 5000;
        String path = BASE + "\\many";
        String[] lines = new String[n];
        List<String> expected = new ArrayList<>();
        for (int i = 0; i < n; i++) {
            // Not in the registry's own order: numbers without leading zeros.
            String name = "k" + (i * 7919 % n);
            lines[i] = "[HKEY_CURRENT_USER\\" + path + "\\" + name + "]";
            expected.add(name);
        }
        WineRegistry.importLines(lines);
        expected.sort(String.CASE_INSENSITIVE_ORDER);
        RegistryKey k = existing("many");
        assertEquals(n, k.getSubKeyCount());
        String[] sorted = (String[]) k.getSubKeys(0);
        assertEquals(expected, Arrays.asList(sorted));
        String[] enumerated = (String[]) k.getSubKeys(1);
        int[] indexes = (int[]) k.getSubKeys(8);
        for (int i = 0; i < n; i++) {
            assertEquals(sorted[i], enumerated[indexes[i]]);
        }
        WineRegistry.removeHkcu(path);
        assertFalse(k.checkValid());
    }

    @Test
    void validityCreationAndDeletion() {
        RegistryKey missing = existing("nowhere");
        assertFalse(missing.checkValid());
        assertEquals(0, missing.getValueCount());
        assertEquals(0, missing.getSubKeyCount());
        assertNull(missing.getSubKey(0));
        assertNull(missing.getSubKeys(0));
        assertFalse(missing.getIndexedValue(0, new RegistryValue()));
        assertFalse(missing.setAnIntValue("x", 1));
        assertFalse(missing.deleteAKey());
        assertFalse(existing("nowhere").checkValid(), "no key was made");
        // Creation happens when the key object is made, even for a read.
        RegistryKey created = key("made\\here");
        assertEquals(0, created.getValueCount());
        assertTrue(existing("made\\here").checkValid());
        // Leading and trailing backslashes are dropped.
        RegistryKey slashes = new RegistryKey(HKCU, "\\\\" + BASE + "\\made\\", true, false, false);
        assertTrue(slashes.checkValid());
        assertEquals(1, slashes.getSubKeyCount());
        assertEquals("here", slashes.getSubKey(0));
        // A key with a sub-key stays; once the sub-key is gone it goes.
        assertFalse(existing("made").deleteAKey());
        assertTrue(existing("made\\here").deleteAKey());
        assertFalse(existing("made\\here").checkValid());
        assertTrue(new RegistryKey(HKCU, "\\" + BASE + "\\made\\\\", true, false, false).deleteAKey());
        assertFalse(existing("made").checkValid());
        // A read-only key object works for reads and refuses writes.
        RegistryKey readOnly = new RegistryKey(HKCU, BASE, false, false, false);
        assertTrue(readOnly.checkValid());
        assertFalse(readOnly.setAnIntValue("ro", 1));
        assertTrue(readOnly.getSubKeyCount() > 0);
    }

    @Test
    void rootsAndFirstLevelKeys() {
        for (int root : new int[] {0, 7, -1, 100}) {
            RegistryKey bad = new RegistryKey(root, "Software", true, true, false);
            assertFalse(bad.checkValid());
            assertEquals(0, bad.getSubKeyCount());
            assertNull(bad.getSubKeys(0));
            assertFalse(bad.setAnIntValue("x", 1));
            assertFalse(bad.deleteAKey());
        }
        for (int root = 1; root <= 4; root++) {
            RegistryKey top = new RegistryKey(root, null, false, false, false);
            assertTrue(top.checkValid(), "root " + root);
            assertFalse(top.deleteAKey(), "a root is never deleted");
            assertFalse(new RegistryKey(root, "\\", true, false, false).deleteAKey());
        }
        assertTrue(new RegistryKey(HKCU, "", false, false, false).getSubKeyCount() > 0);
        String first = "nuv-first-level-" + ProcessHandle.current().pid();
        RegistryKey top = new RegistryKey(HKCU, first, true, true, false);
        assertTrue(top.checkValid());
        assertTrue(top.setAnIntValue("v", 1));
        assertTrue(new RegistryKey(HKCU, first, true, false, false).deleteAKey());
        assertFalse(new RegistryKey(HKCU, first, true, false, false).checkValid());
    }

    @Test
    void threadsUseTheirOwnKeysAtOnce() throws Exception {
        java.util.concurrent.ExecutorService pool = java.util.concurrent.Executors.newFixedThreadPool(4);
        try {
            List<java.util.concurrent.Future<Integer>> results = new ArrayList<>();
            for (int t = 0; t < 4; t++) {
                int thread = t;
                results.add(pool.submit(() -> {
                    RegistryKey k = key("threads\\t" + thread);
                    for (int i = 0; i < 40; i++) {
                        assertTrue(k.setAnIntValue("v" + i, thread * 1000 + i));
                        assertTrue(k.setAStringValue("s" + i, "t" + thread + "-" + i, false));
                    }
                    int sum = 0;
                    for (int i = 0; i < 40; i++) {
                        sum += read(k, "v" + i).intValue;
                        assertEquals("t" + thread + "-" + i, read(k, "s" + i).value);
                    }
                    return sum;
                }));
            }
            for (int t = 0; t < 4; t++) {
                assertEquals(t * 40000 + 780, results.get(t).get(60, java.util.concurrent.TimeUnit.SECONDS));
            }
        } finally {
            pool.shutdownNow();
        }
        assertEquals(4, existing("threads").getSubKeyCount());
    }

    /** Only reaches finalize. */
    static final class Finalized extends RegistryKey {
        Finalized(String path) {
            super(HKCU, path, true, true, false);
        }

        @SuppressWarnings("deprecation")
        void runFinalize() {
            finalize();
        }
    }

    @Test
    void finalizeTouchesNoKey() {
        new Finalized(BASE + "\\finalized").runFinalize();
        assertFalse(existing("finalized").checkValid(), "finalize made no key");
    }
}
