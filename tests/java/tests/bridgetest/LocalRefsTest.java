package bridgetest;

import static org.junit.jupiter.api.Assertions.assertEquals;

import nuvtest.BridgeMisuse;
import org.junit.jupiter.api.Test;

/**
 * A native keeping more local references than it ensured capacity for.
 * Run by CTest expecting output that the Java tests' warning pattern matches.
 */
class LocalRefsTest {
    @Test
    void localReferencesBeyondTheCapacityAreReportedByTheJvm() {
        assertEquals(40, BridgeMisuse.manyLocals(40));
    }
}
