package bridgetest;

import static org.junit.jupiter.api.Assertions.assertEquals;

import nuvtest.BridgeMisuse;
import org.junit.jupiter.api.Test;

/**
 * Natives keeping to the JNI rules the JVM bridge checks: it reports none
 * of them (the Java tests fail on a report).
 */
class WithinJniRulesTest {
    @Test
    void localReferencesWithinTheCapacityAreNotReported() {
        assertEquals(16, BridgeMisuse.manyLocals(16));
        assertEquals(40, BridgeMisuse.localsAfterAsking(0, 40, 40));
        assertEquals(40, BridgeMisuse.localsAfterAsking(1, 40, 40));
        assertEquals(60, BridgeMisuse.localsAfterAsking(2, 0, 60));
        assertEquals(15, BridgeMisuse.localsAfterAsking(3, 0, 15));
        // Each native call has a capacity of its own.
        for (int i = 0; i < 3; i++)
            assertEquals(16, BridgeMisuse.manyLocals(16));
    }

    @Test
    void releasesAndDeletionsBeforeTheExceptionCheckAreNotReported() {
        assertEquals(5, BridgeMisuse.releaseBeforeCheck("texts", new int[] {1, 2}));
    }
}
