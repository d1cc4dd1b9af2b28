package registrytest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import nuv.sys.registry.RegistryKey;
import nuv.sys.registry.RegistryValue;

/**
 * Key paths and value names holding U+0000 name nothing, on the desktop and on the device: the
 * device would see them cut short at the NUL (here at an existing key and value), the desktop's
 * 8-bit calls would name another key or value.
 */
public final class NulNames {
    private NulNames() {}

    /** Checks the natives under root\base\nul, which this makes (with one value "v"). */
    public static void check(int root, String base, boolean remote) {
        String path = base + "\\nul";
        RegistryKey k = new RegistryKey(root, path, true, true, remote);
        assertTrue(k.checkValid());
        assertTrue(k.setAStringValue("v", "kept", false));
        final String nul = "\u0000";
        String[] nameless = {path + nul, path + nul + "x", path + "\\" + nul, nul + path};
        for (String p : nameless) {
            for (boolean create : new boolean[] {false, true}) {
                RegistryKey cut = new RegistryKey(root, p, true, create, remote);
                assertFalse(cut.checkValid(), p + " create " + create);
                assertEquals(0, cut.getValueCount(), p);
                assertFalse(cut.getNamedValue("v", new RegistryValue()), p);
                assertFalse(cut.setAnIntValue("w", 1), p);
                assertFalse(cut.deleteAValue("v"), p);
                assertFalse(cut.deleteAKey(), p);
            }
        }
        for (String name : new String[] {"v" + nul, "v" + nul + "x", nul}) {
            assertFalse(k.getNamedValue(name, new RegistryValue()), name);
            assertFalse(k.setAStringValue(name, "new", false), name);
            assertFalse(k.setAnIntValue(name, 5), name);
            assertFalse(k.setABinaryValue(name, new byte[] {1}), name);
            assertFalse(k.deleteAValue(name), name);
        }
        assertTrue(k.checkValid(), "the key is still there");
        assertEquals(0, k.getSubKeyCount(), "no key made");
        assertEquals(1, k.getValueCount(), "no value made");
        RegistryValue v = new RegistryValue();
        assertTrue(k.getNamedValue("v", v));
        assertEquals("kept", v.value);
        assertTrue(k.deleteAKey());
    }
}
