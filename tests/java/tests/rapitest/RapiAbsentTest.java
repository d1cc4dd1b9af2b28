package rapitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import nuv.net.rapi.Rapi;
import nuv.net.rapi.RapiException;
import nuv.sys.registry.RegistryKey;
import nuv.sys.registry.RegistryValue;
import org.junit.jupiter.api.Test;

/**
 * No device software: rapi.dll is nowhere on the safe search path. A copy of the emulated one
 * lies in the working folder and on PATH (set up by CTest), where the plain search would find it.
 */
class RapiAbsentTest {
    @Test
    void everyCallReportsTheMissingLibrary() {
        for (int round = 0; round < 2; round++) {
            assertEquals("No RAPI library found.", Rapi.initLibrary());
            RapiException e = assertThrows(RapiException.class, () -> Rapi.connect(1000));
            assertEquals("RAPI dynamic linked/shared library not found.", e.getMessage());
            e = assertThrows(RapiException.class, Rapi::close);
            assertEquals("", e.getMessage());
        }
    }

    @Test
    void deviceKeysFailQuietly() {
        RegistryKey key = new RegistryKey(3, "Software", true, true, true);
        assertFalse(key.checkValid());
        assertEquals(0, key.getValueCount());
        assertEquals(0, key.getSubKeyCount());
        assertNull(key.getSubKey(0));
        assertNull(key.getSubKeys(0));
        assertFalse(key.getIndexedValue(0, new RegistryValue()));
        assertFalse(key.getNamedValue("x", new RegistryValue()));
        assertFalse(key.setAStringValue("x", "y", false));
        assertFalse(key.setABinaryValue("x", new byte[] {1}));
        assertFalse(key.setAnIntValue("x", 1));
        assertFalse(key.deleteAValue("x"));
        assertFalse(key.deleteAKey());
    }
}
