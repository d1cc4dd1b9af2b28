package bridgetest;

import static org.junit.jupiter.api.Assertions.assertEquals;

import nuvtest.BridgeMisuse;
import org.junit.jupiter.api.Test;

/**
 * JNI misuse in the DLL reaches the JVM's own checks through the bridge.
 * Run by CTest expecting -Xcheck:jni's warning in the output.
 */
class CheckJniTest {
    @Test
    void callsWithoutExceptionChecksAreReportedByTheJvm() {
        assertEquals(1, BridgeMisuse.uncheckedCalls());
    }
}
