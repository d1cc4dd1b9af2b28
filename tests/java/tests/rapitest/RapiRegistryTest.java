package rapitest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import nuv.net.rapi.Rapi;
import nuv.sys.registry.RegistryKey;
import nuv.sys.registry.RegistryValue;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import registrytest.NulNames;
import registrytest.WineRegistry;

/** The registry of the emulated device through RegistryKey (isRemote), with texts beyond ASCII. */
class RapiRegistryTest {
    static final int HKLM = 3;
    static final String BASE = "Software\\nuv-tests";
    static final String[] TEXTS = {"Grüße", "東京", "😀 and \uD83D\uDE00", "ünïcödé\\key"};

    static RegistryKey key(String sub) {
        return new RegistryKey(HKLM, BASE + (sub.isEmpty() ? "" : "\\" + sub), true, true, true);
    }

    static RegistryKey existing(String sub) {
        return new RegistryKey(HKLM, BASE + "\\" + sub, true, false, true);
    }

    static RegistryValue read(RegistryKey key, String name) {
        RegistryValue v = new RegistryValue();
        assertTrue(key.getNamedValue(name, v), "value " + name);
        return v;
    }

    /** Where the device keeps HKLM\BASE\sub in the desktop's HKCU. */
    static String onDesktop(String sub) {
        return EmulatedDevice.registryKey() + "\\HKEY_LOCAL_MACHINE\\" + BASE + (sub.isEmpty() ? "" : "\\" + sub);
    }

    @BeforeAll
    static void connect() throws Exception {
        EmulatedDevice.control();
        WineRegistry.removeHkcu(EmulatedDevice.registryKey());
        Rapi.connect(20000);
    }

    @AfterAll
    static void close() throws Exception {
        EmulatedDevice.control();
        Rapi.close();
        WineRegistry.removeHkcu(EmulatedDevice.registryKey());
    }

    @Test
    void pathsAndNamesHoldingNulNameNothing() {
        NulNames.check(HKLM, BASE, true);
    }

    @Test
    void valuesOfEveryKindWithWideTexts() throws Exception {
        RegistryKey k = key("values");
        for (String t : TEXTS) {
            String name = t.replace('\\', '/');
            assertTrue(k.setAStringValue(name, t, false));
            assertTrue(k.setAStringValue("exp " + name, "%X%" + t, true));
            assertEquals(t, read(k, name).value);
            assertEquals("%X%" + t, read(k, "exp " + name).expanding);
        }
        assertTrue(k.setAnIntValue("int", -123456));
        assertEquals(-123456, read(k, "int").intValue);
        byte[] bytes = {0, 1, (byte) 0xFE, 3};
        assertTrue(k.setABinaryValue("bin", bytes));
        assertArrayEquals(bytes, (byte[]) read(k, "bin").value);
        assertTrue(k.setABinaryValue("none", new byte[0]));
        assertArrayEquals(new byte[0], (byte[]) read(k, "none").value);
        assertTrue(k.setAStringValue(null, "default " + TEXTS[1], false));
        RegistryValue def = new RegistryValue();
        assertTrue(k.getNamedValue(null, def));
        assertEquals("", def.name);
        assertEquals("default " + TEXTS[1], def.value);
        assertEquals(2 * TEXTS.length + 4, k.getValueCount());
        int found = 0;
        for (int i = 0; i < k.getValueCount(); i++) {
            RegistryValue v = new RegistryValue();
            assertTrue(k.getIndexedValue(i, v));
            if (Arrays.asList(TEXTS).contains(v.value)) {
                assertEquals(((String) v.value).replace('\\', '/'), v.name);
                found++;
            }
        }
        assertEquals(TEXTS.length, found);
        IndexOutOfBoundsException e = assertThrows(IndexOutOfBoundsException.class,
                () -> k.getIndexedValue(k.getValueCount(), new RegistryValue()));
        assertEquals(Integer.toString(k.getValueCount()), e.getMessage());
        assertTrue(k.deleteAValue("int"));
        assertFalse(k.getNamedValue("int", new RegistryValue()));
        // On the device, not on the desktop.
        assertEquals("bin REG_BINARY 0001FE03", WineRegistry.query(onDesktop("values"), "bin"));
        assertFalse(new RegistryKey(HKLM, BASE + "\\values", false, false, false).checkValid());
    }

    @Test
    void valuesAsTheDeviceStoresThem() throws Exception {
        WineRegistry.importWideLines("[HKEY_CURRENT_USER\\" + onDesktop("seeded") + "]",
                "\"unterminated\"=hex(1):61,00,62,00,63,00",
                "\"odd\"=hex(1):61,00,62",
                "\"inner0\"=hex(1):61,00,00,00,62,00,00,00",
                "\"big\"=hex(5):00,00,01,02",
                "\"multi\"=hex(7):61,00,00,00,00,00");
        RegistryKey k = existing("seeded");
        assertEquals("abc", read(k, "unterminated").value);
        assertEquals("a", read(k, "odd").value);
        assertEquals("a", read(k, "inner0").value);
        assertEquals(258, read(k, "big").intValue);
        RegistryValue multi = new RegistryValue();
        assertFalse(k.getNamedValue("multi", multi));
        assertEquals("multi", multi.name);
        assertNull(multi.value);
    }

    @Test
    void subKeysWithWideNames() {
        String[] names = {"zeta", TEXTS[0], TEXTS[1], "Alpha", TEXTS[2].replace('\\', '/')};
        for (String n : names) {
            assertTrue(key("keys\\" + n).checkValid());
        }
        RegistryKey k = existing("keys");
        assertEquals(names.length, k.getSubKeyCount());
        String[] enumerated = (String[]) k.getSubKeys(1);
        String[] given = names.clone();
        Arrays.sort(given);
        String[] sortedCopy = enumerated.clone();
        Arrays.sort(sortedCopy);
        assertArrayEquals(given, sortedCopy, "every name as it was made");
        String[] sorted = (String[]) k.getSubKeys(0);
        int[] indexes = (int[]) k.getSubKeys(8);
        long[] descending = (long[]) k.getSubKeys(20);
        for (int i = 0; i < names.length; i++) {
            assertEquals(sorted[i], enumerated[indexes[i]]);
            assertEquals(indexes[names.length - 1 - i], descending[i]);
            assertEquals(enumerated[i], k.getSubKey(i));
        }
        assertEquals("Alpha", sorted[0]);
        assertEquals(Integer.toString(names.length),
                assertThrows(IndexOutOfBoundsException.class, () -> k.getSubKey(names.length)).getMessage());
        assertFalse(k.deleteAKey(), "it has sub-keys");
        for (String n : names) {
            assertTrue(existing("keys\\" + n).deleteAKey(), n);
        }
        assertEquals(0, k.getSubKeyCount());
        assertTrue(k.deleteAKey());
        assertFalse(existing("keys").checkValid());
    }

    @Test
    void rootsOfTheDevice() {
        String first = "nuv-first-" + ProcessHandle.current().pid();
        RegistryKey top = new RegistryKey(2, first, true, true, true);
        assertTrue(top.checkValid());
        assertTrue(new RegistryKey(2, "\\" + first + "\\", true, false, true).deleteAKey());
        assertFalse(new RegistryKey(2, first, true, false, true).checkValid());
        for (int root = 1; root <= 4; root++) {
            assertTrue(new RegistryKey(root, "", false, false, true).checkValid(), "root " + root);
            assertFalse(new RegistryKey(root, "", true, false, true).deleteAKey());
        }
        // The device has no HKEY_CURRENT_CONFIG or HKEY_DYN_DATA.
        for (int root : new int[] {0, 5, 6, 7}) {
            assertFalse(new RegistryKey(root, "", false, true, true).checkValid(), "root " + root);
        }
    }

    @Test
    void aDeviceThatStopsAnsweringFailsQuietly() throws Exception {
        RegistryKey k = key("gone");
        assertTrue(k.setAnIntValue("v", 1));
        EmulatedDevice.control("docked=0");
        try {
            assertFalse(k.checkValid());
            assertEquals(0, k.getValueCount());
            assertNull(k.getSubKeys(0));
            assertFalse(k.getNamedValue("v", new RegistryValue()));
            assertFalse(k.setAnIntValue("v", 2));
        } finally {
            EmulatedDevice.control();
        }
        assertEquals(1, read(k, "v").intValue);
        RegistryKey readOnly = new RegistryKey(HKLM, BASE + "\\gone", false, false, true);
        assertEquals(1, read(readOnly, "v").intValue);
        assertFalse(readOnly.setAnIntValue("v", 3), "a key opened for reading refuses writes");
        assertSame(1, read(k, "v").intValue);
    }
}
