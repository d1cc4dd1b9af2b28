package rapitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import nuv.net.rapi.Rapi;
import nuv.net.rapi.RapiException;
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
}
