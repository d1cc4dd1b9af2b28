package serialtest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import nuv.io.SerialPort;
import nuvtest.SerialProbe;
import org.junit.jupiter.api.Test;

/**
 * The port and its stream freed by the link collector once nothing holds
 * them, against nuv_serial_test.dll, whose probe lets go of a port as a Java
 * side that drops it would.
 */
class SerialPortLifetimeTest {
    private static SerialPort open(PtyPort pty) throws IOException {
        SerialPort port = new SerialPort();
        port.create(pty.name(), 9600, 8, 0, 1, -1, false);
        assertNotEquals(0, port.nativeObject);
        return port;
    }

    /** Every native on a port object whose handle names no port. */
    private static void assertNoPort(SerialPort port) throws IOException {
        byte[] b = new byte[2];
        assertEquals(-1, port.readByte());
        assertEquals(-1, port.readBytes(b, 0, 2));
        assertThrows(IOException.class, () -> port.writeByte(1));
        assertThrows(IOException.class, () -> port.writeBytes(b, 0, 2));
        port.purge(15);
        assertFalse(port.setFlowControl(1));
        port.nativeClose();
    }

    @Test
    void thePairLivesWhileEitherIsHeld() throws Exception {
        try (PtyPort pty = PtyPort.any()) {
            SerialPort port = open(pty);
            int handle = port.nativeObject;
            port.writeByte('1');
            assertArrayEquals(new byte[] {'1'}, pty.receive(1, 5000));
            SerialProbe.collect();
            assertTrue(SerialProbe.namesObject(handle));

            int stream = SerialProbe.takeStream(handle);
            assertNotEquals(0, stream);
            assertTrue(SerialProbe.dropPort(handle));
            SerialProbe.collect();
            assertTrue(SerialProbe.namesObject(handle), "the held stream keeps its port");
            assertTrue(SerialProbe.namesObject(stream));
            port.writeByte('2');
            assertArrayEquals(new byte[] {'2'}, pty.receive(1, 5000));

            // A stream's handle names no port.
            SerialPort wrongKind = new SerialPort();
            wrongKind.nativeObject = stream;
            assertNoPort(wrongKind);
            assertTrue(SerialProbe.namesObject(stream));

            assertTrue(SerialProbe.dropStream(stream));
            SerialProbe.collect();
            assertFalse(SerialProbe.namesObject(handle));
            assertFalse(SerialProbe.namesObject(stream));
            assertNoPort(port);
            assertEquals(0, pty.drain().length);
        }
    }

    @Test
    void aPortWithoutStreamGoesWithItsLastReference() throws Exception {
        try (PtyPort pty = PtyPort.any()) {
            SerialPort port = open(pty);
            int handle = port.nativeObject;
            assertTrue(SerialProbe.dropPort(handle));
            assertFalse(SerialProbe.namesObject(handle));
            assertFalse(SerialProbe.dropPort(handle));
            assertNoPort(port);
            // Its device was let go: the port opens again.
            SerialPort again = open(pty);
            again.writeByte('a');
            assertArrayEquals(new byte[] {'a'}, pty.receive(1, 5000));
            again.nativeClose();
        }
    }

    @Test
    void anAbandonedClosedPairGoesToo() throws Exception {
        try (PtyPort pty = PtyPort.any()) {
            SerialPort port = open(pty);
            int handle = port.nativeObject;
            port.writeByte('c');
            port.nativeClose();
            assertTrue(SerialProbe.dropPort(handle));
            SerialProbe.collect();
            assertFalse(SerialProbe.namesObject(handle));
            assertNoPort(port);
        }
    }
}
