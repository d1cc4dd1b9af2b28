package bridgetest;

import static org.junit.jupiter.api.Assertions.assertEquals;

import nuvtest.BridgeMisuse;
import org.junit.jupiter.api.Test;

/**
 * Natives keeping more local references than they ensured capacity for, one
 * of each way to ensure it. Run by CTest expecting the JVM bridge's report
 * of each, in order: the JVM's own -Xcheck:jni count differs between versions.
 */
class LocalRefsTest {
    @Test
    void localReferencesBeyondTheCapacityAreReportedByTheBridge() {
        assertEquals(40, BridgeMisuse.manyLocals(40));                // 17 of 16
        assertEquals(40, BridgeMisuse.localsAfterAsking(0, 24, 40));  // 25 of 24
        assertEquals(40, BridgeMisuse.localsAfterAsking(1, 30, 40));  // 31 of 30
        assertEquals(16, BridgeMisuse.localsAfterAsking(3, 0, 16));   // 17 of 16, by PopLocalFrame
        assertEquals(20, BridgeMisuse.localsAfterAsking(4, 0, 20));   // 17 of 16, by NewString
    }
}
