package bridgetest;

import static org.junit.jupiter.api.Assertions.assertEquals;

import nuvtest.BridgeMisuse;
import org.junit.jupiter.api.Test;

/**
 * JNI misuse in the DLL, each of a kind the JVM's -Xcheck:jni warns of in
 * some versions. Run by CTest expecting the JVM bridge's report of each,
 * in order, in the JVM's form.
 */
class CheckJniTest {
    @Test
    void uncheckedCallsAndCallsInACriticalRegionAreReported() {
        assertEquals(1, BridgeMisuse.uncheckedCalls());
        assertEquals(3, BridgeMisuse.callInCritical(new int[3]));
    }
}
