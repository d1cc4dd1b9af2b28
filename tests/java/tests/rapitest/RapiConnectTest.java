package rapitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import nuv.net.rapi.Rapi;
import nuv.net.rapi.RapiException;
import nuv.sys.registry.RegistryKey;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;

/**
 * Loading, connecting and closing against the emulated device. The library stays loaded for the
 * host's life, so the order matters: first what happens before it is loaded.
 */
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class RapiConnectTest {
    static final String INIT_FAILED = "CeRapiInit() failed - ActiveSync/SyncCE may not be connected.";
    static final String TIMED_OUT = "RAPI initialization timed out - ActiveSync/SyncCE may not be connected.";

    static String connectFailure(int timeout) {
        return assertThrows(RapiException.class, () -> Rapi.connect(timeout)).getMessage();
    }

    @Test
    @Order(1)
    void beforeTheLibraryIsLoadedNothingCallsTheDevice() throws Exception {
        EmulatedDevice.control("log=1", "need_session=0");
        EmulatedDevice.clearCalls();
        RegistryKey key = new RegistryKey(3, "Software", false, true, true);
        assertFalse(key.checkValid());
        assertFalse(key.setAnIntValue("n", 1));
        assertNull(key.getSubKeys(0));
        assertEquals("", assertThrows(RapiException.class, Rapi::close).getMessage());
        assertEquals("", EmulatedDevice.calls());
    }

    @Test
    @Order(2)
    void connectLoadsTheLibraryItselfAndReportsAFailedInit() throws Exception {
        EmulatedDevice.control("init_result=0x80004005", "log=1");
        assertEquals(INIT_FAILED, connectFailure(5000));
        EmulatedDevice.control("docked=0");
        assertEquals(INIT_FAILED, connectFailure(-1));
        assertNull(Rapi.initLibrary(), "the attempt loaded the library");
        assertNull(Rapi.initLibrary());
        assertTrue(EmulatedDevice.calls().startsWith("CeRapiInit\n"), EmulatedDevice.calls());
    }

    @Test
    @Order(3)
    void closeWithoutAConnection() throws Exception {
        EmulatedDevice.control();
        assertEquals("RAPI not connected.", assertThrows(RapiException.class, Rapi::close).getMessage());
        // Any answer but E_FAIL counts as success.
        EmulatedDevice.control("uninit_result=0x80004001");
        Rapi.close();
        EmulatedDevice.control("uninit_result=1");
        Rapi.close();
    }

    @Test
    @Order(4)
    void connectAndClose() throws Exception {
        EmulatedDevice.control();
        Rapi.connect(5000);
        Rapi.close();
        assertEquals("RAPI not connected.", assertThrows(RapiException.class, Rapi::close).getMessage());
        Rapi.connect(-1);
        Rapi.connect(-1);
        Rapi.close();
    }

    @Test
    @Order(5)
    void aBlockedInitTimesOutAndFinishesLater() throws Exception {
        EmulatedDevice.control("init_delay_ms=1500", "log=1");
        EmulatedDevice.clearCalls();
        // Timed out, not failed or connected: neither wait lasted until the init ended.
        assertEquals(TIMED_OUT, connectFailure(0));
        long start = System.nanoTime();
        assertEquals(TIMED_OUT, connectFailure(200));
        long waited = (System.nanoTime() - start) / 1_000_000;
        assertTrue(waited >= 190, "waited " + waited + " ms");
        // Both attempts go on; once they end the session is open, and their
        // threads drop the last references to the attempts without harm.
        long deadline = System.nanoTime() + 30_000_000_000L;
        while (EmulatedDevice.calls().split("CeRapiInit returned", -1).length < 3) {
            assertTrue(System.nanoTime() < deadline, "the attempts did not end: " + EmulatedDevice.calls());
            Thread.sleep(50);
        }
        EmulatedDevice.control();
        Rapi.close();
        assertEquals("RAPI not connected.", assertThrows(RapiException.class, Rapi::close).getMessage());
    }

    @Test
    @Order(6)
    void noLimitWaitsForTheBlockedInit() throws Exception {
        EmulatedDevice.control("init_delay_ms=700");
        long start = System.nanoTime();
        Rapi.connect(-5);
        long waited = (System.nanoTime() - start) / 1_000_000;
        assertTrue(waited >= 650, "waited " + waited + " ms");
        EmulatedDevice.control("init_delay_ms=700", "init_result=5");
        assertEquals(INIT_FAILED, connectFailure(-1));
        EmulatedDevice.control();
        Rapi.close();
    }
}
