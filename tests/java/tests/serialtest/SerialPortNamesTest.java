package serialtest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.HashMap;
import java.util.Map;
import nuv.io.SerialPort;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * Naming and probing ports. This class owns COM1 to COM9 of the rig's prefix:
 * it sets their links aside while it runs and puts them back afterwards.
 * Without a link, or with a dangling one, Wine opens COMn as the host's
 * /dev/ttyS(n-1) when there is one, so a port that must not open is linked
 * to a directory instead (opening it is refused).
 */
class SerialPortNamesTest {
    private static final Map<Integer, Path> setAside = new HashMap<>();

    private static Path link(int n) {
        return PtyPort.prefix().resolve("dosdevices").resolve("com" + n);
    }

    private static Path noDevice;

    private static Path missingDevice() {
        return noDevice;
    }

    @BeforeAll
    static void setLinksAside() throws Exception {
        noDevice = Files.createTempDirectory("nuv-no-serial-device");
        for (int n = 1; n <= 9; n++) {
            if (Files.isSymbolicLink(link(n))) {
                setAside.put(n, Files.readSymbolicLink(link(n)));
                Files.delete(link(n));
            }
            Files.createSymbolicLink(link(n), missingDevice());
        }
    }

    @AfterAll
    static void putLinksBack() throws Exception {
        for (int n = 1; n <= 9; n++) {
            Files.deleteIfExists(link(n));
        }
        for (Map.Entry<Integer, Path> e : setAside.entrySet()) {
            Files.createSymbolicLink(link(e.getKey()), e.getValue());
        }
        Files.deleteIfExists(noDevice);
    }

    @Test
    void namesOfNumbers() {
        assertEquals(9, SerialPort.getMaxPortNumber());
        int[] numbers = {3, 0, -5, 9, 10, Integer.MIN_VALUE};
        String[] names = {"COM3:", "COM0:", "COM-5:", "COM9:", "COM10:", "COM-2147483648:"};
        for (int i = 0; i < numbers.length; i++) {
            assertEquals(names[i], SerialPort.portNumberToName(numbers[i]));
        }
    }

    @Test
    void availablePortsAreTheOnesThatOpen() throws Exception {
        assertEquals("", SerialPort.getAvailablePorts());
        try (PtyPort five = PtyPort.numbered(5)) {
            assertEquals("COM5:", SerialPort.getAvailablePorts());
            try (PtyPort three = PtyPort.numbered(3); PtyPort nine = PtyPort.numbered(9)) {
                assertEquals("COM3:;COM5:;COM9:", SerialPort.getAvailablePorts());
            }
        }
        assertEquals("", SerialPort.getAvailablePorts());
    }

    @Test
    void canOpen() throws Exception {
        assertThrows(NullPointerException.class, () -> SerialPort.canOpen(null));
        assertFalse(SerialPort.canOpen("COM4:"));
        assertFalse(SerialPort.canOpen(""));
        try (PtyPort port = PtyPort.numbered(4)) {
            assertTrue(SerialPort.canOpen("COM4:"));
            assertTrue(SerialPort.canOpen("\\\\.\\COM4"));
            // The probe closes what it opened: the port can be made at once.
            SerialPort held = new SerialPort();
            held.create("COM4:", 9600, 8, 0, 1, -1, false);
            try {
                // Held open: Windows refuses the probe; Wine opens a COM device
                // twice, so here the probe only must not disturb the holder.
                SerialPort.canOpen("COM4:");
                held.writeByte('h');
                assertArrayEquals(new byte[] {'h'}, port.receive(1, 5000));
            } finally {
                held.nativeClose();
            }
        }
    }
}
