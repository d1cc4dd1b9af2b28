package serialtest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import nuv.io.SerialPort;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;

/** SerialPort's natives on real pty-backed ports, each test with a port of its own. */
@Timeout(value = 120, unit = TimeUnit.SECONDS)
class SerialPortTest {
    private static final ExecutorService threads = Executors.newCachedThreadPool(r -> {
        Thread t = new Thread(r);
        t.setDaemon(true);
        return t;
    });

    @AfterAll
    static void stopThreads() {
        threads.shutdownNow();
    }

    private static SerialPort open(PtyPort pty) throws IOException {
        return open(pty, 19200, 0, 1, -1);
    }

    private static SerialPort open(PtyPort pty, int baud, int parity, int stop, int flow) throws IOException {
        SerialPort port = new SerialPort();
        port.create(pty.name(), baud, 8, parity, stop, flow, false);
        assertNotEquals(0, port.nativeObject);
        return port;
    }

    private static byte[] everyByte() {
        byte[] all = new byte[256];
        for (int i = 0; i < 256; i++) {
            all[i] = (byte) i;
        }
        return all;
    }

    /** Reads exactly n bytes through readBytes, at changing offsets. */
    private static byte[] readFully(SerialPort port, int n) throws IOException {
        byte[] got = new byte[n];
        int at = 0;
        while (at < n) {
            int r = port.readBytes(got, at, n - at);
            assertTrue(r > 0, "readBytes gave " + r);
            at += r;
        }
        return got;
    }

    private static void assertTty(PtyPort pty, String... flags) throws Exception {
        List<String> words = Arrays.asList(pty.stty().replace(";", " ").split("\\s+"));
        String all = String.join(" ", words);
        for (String flag : flags) {
            if (flag.startsWith("speed ")) {
                assertTrue(all.contains(flag + " baud"), "want " + flag + " in " + all);
            } else {
                assertTrue(words.contains(flag), "want " + flag + " in " + all);
            }
        }
    }

    @Test
    void lineSettingsReachTheTty() throws Exception {
        // Rows run in order on one tty: stop bits 3 keep what the row before set.
        // Parity shows through parodd, cmspar and inpck only: a pty clears parenb.
        Object[][] rows = {
            {0, 0, 1, -1, new String[] {"speed 9600", "-parodd", "-cmspar", "-inpck", "-cstopb", "crtscts", "-ixon", "-ixoff"}},
            {19200, 1, 2, -1, new String[] {"speed 19200", "parodd", "-cmspar", "inpck", "cstopb", "crtscts"}},
            {38400, 2, 1, -1, new String[] {"speed 38400", "-parodd", "-cmspar", "inpck", "-cstopb", "crtscts"}},
            // Flow control given to create reads the line back first; Wine
            // reads a pty's parity back as none, so these rows have none.
            {1200, 0, 1, 2, new String[] {"speed 1200", "-inpck", "-crtscts", "ixon", "ixoff"}},
            {57600, 3, 2, -1, new String[] {"speed 57600", "parodd", "cmspar", "inpck", "cstopb", "crtscts"}},
            {9600, 0, 3, -1, new String[] {"speed 9600", "-inpck", "cstopb"}},
            {115200, 4, 1, -1, new String[] {"speed 115200", "-parodd", "cmspar", "inpck", "-cstopb"}},
            {4800, 0, 1, 1 | 4, new String[] {"speed 4800", "crtscts", "-ixon", "-ixoff"}},
            {2400, 0, 1, 0, new String[] {"speed 2400", "-crtscts", "-ixon", "-ixoff"}},
        };
        try (PtyPort pty = PtyPort.any()) {
            for (Object[] row : rows) {
                SerialPort port = open(pty, (Integer) row[0], (Integer) row[1], (Integer) row[2], (Integer) row[3]);
                try {
                    assertTty(pty, (String[]) row[4]);
                } finally {
                    port.nativeClose();
                }
            }
        }
    }

    @Test
    void flowControlOfAnOpenPort() throws Exception {
        try (PtyPort pty = PtyPort.any()) {
            SerialPort port = open(pty);
            assertTrue(port.setFlowControl(2));
            assertTty(pty, "-crtscts", "ixon", "ixoff");
            // -1 is the open default on its own, not all flags at once.
            assertTrue(port.setFlowControl(-1));
            assertTty(pty, "crtscts", "-ixon", "-ixoff");
            assertTrue(port.setFlowControl(1 | 4));
            assertTty(pty, "crtscts", "-ixon");
            assertTrue(port.setFlowControl(0));
            assertTty(pty, "-crtscts", "-ixon", "-ixoff");
            port.nativeClose();
            assertFalse(port.setFlowControl(1));
        }
    }

    @Test
    void failedCreate() throws Exception {
        SerialPort missing = new SerialPort();
        missing.nativeObject = 77;
        assertThrows(IOException.class, () -> missing.create("\\\\.\\COM9997", 9600, 8, 0, 1, -1, false));
        assertEquals(0, missing.nativeObject);
        SerialPort unnamed = new SerialPort();
        unnamed.nativeObject = 78;
        assertThrows(IOException.class, () -> unnamed.create(null, 9600, 8, 0, 1, -1, false));
        assertEquals(0, unnamed.nativeObject);
        try (PtyPort pty = PtyPort.any()) {
            // The driver refuses 4 data bits: the open fails and lets the device go.
            SerialPort refused = new SerialPort();
            refused.nativeObject = 79;
            assertThrows(IOException.class, () -> refused.create(pty.name(), 9600, 4, 0, 1, -1, false));
            assertEquals(0, refused.nativeObject);
            SerialPort port = open(pty);
            port.writeByte('k');
            assertArrayEquals(new byte[] {'k'}, pty.receive(1, 5000));
            port.nativeClose();
        }
    }

    @Test
    void bytesCrossExactly() throws Exception {
        try (PtyPort pty = PtyPort.any()) {
            SerialPort port = open(pty);
            byte[] all = everyByte();
            port.writeBytes(all, 0, all.length);
            assertArrayEquals(all, pty.receive(256, 10000));
            for (int i = 0; i < 256; i++) {
                port.writeByte(i);
            }
            assertArrayEquals(all, pty.receive(256, 10000));
            port.writeByte(0x141);
            port.writeByte(-1);
            assertArrayEquals(new byte[] {0x41, (byte) 0xFF}, pty.receive(2, 5000));

            pty.send(all);
            for (int i = 0; i < 256; i++) {
                assertEquals(i, port.readByte());
            }
            pty.send(all);
            assertArrayEquals(all, readFully(port, 256));

            byte[] block = new byte[64 * 1024];
            new Random(7).nextBytes(block);
            port.writeBytes(block, 0, block.length);
            assertArrayEquals(block, pty.receive(block.length, 30000));
            Thread sender = pty.sendInBackground(block);
            assertArrayEquals(block, readFully(port, block.length));
            sender.join(5000);

            byte[] some = new byte[4];
            assertEquals(-1, port.readBytes(some, 0, 0));
            assertEquals(-1, port.readBytes(some, 4, 0));
            port.writeBytes(some, 4, 0);
            port.nativeClose();
            assertEquals(0, pty.drain().length);
        }
    }

    @Test
    void aWaitingReadLetsWritesAndTheCloseThrough() throws Exception {
        try (PtyPort pty = PtyPort.any()) {
            SerialPort port = open(pty);
            CountDownLatch started = new CountDownLatch(1);
            Future<Integer> reader = threads.submit(() -> {
                started.countDown();
                return port.readByte();
            });
            started.await();
            Thread.sleep(200);
            assertFalse(reader.isDone(), "the read waits for data");
            byte[] request = new byte[1024];
            Arrays.fill(request, (byte) 'q');
            long t0 = System.nanoTime();
            port.writeBytes(request, 0, request.length);
            long writeMs = TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - t0);
            assertTrue(writeMs < 3000, "a write behind a waiting read took " + writeMs + " ms");
            assertArrayEquals(request, pty.receive(request.length, 5000));
            assertFalse(reader.isDone());
            pty.send((byte) 0xFF);
            assertEquals(255, reader.get(5, TimeUnit.SECONDS));

            Future<Integer> second = threads.submit(port::readByte);
            Thread.sleep(200);
            assertFalse(second.isDone());
            t0 = System.nanoTime();
            port.nativeClose();
            long closeMs = TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - t0);
            assertTrue(closeMs < 3000, "closing behind a waiting read took " + closeMs + " ms");
            ExecutionException ended = assertThrows(ExecutionException.class, () -> second.get(5, TimeUnit.SECONDS));
            assertTrue(ended.getCause() instanceof IOException, ended.getCause().toString());
        }
    }

    @Test
    void firstReadsAndWritesAtOnceShareOneStream() throws Exception {
        try (PtyPort pty = PtyPort.any()) {
            SerialPort port = open(pty);
            int writers = 8;
            CountDownLatch go = new CountDownLatch(1);
            List<Future<?>> done = new ArrayList<>();
            Future<Integer> reader = threads.submit(() -> {
                go.await();
                return port.readByte();
            });
            for (int i = 0; i < writers; i++) {
                int value = 'a' + i;
                done.add(threads.submit(() -> {
                    go.await();
                    port.writeByte(value);
                    return null;
                }));
            }
            go.countDown();
            for (Future<?> f : done) {
                f.get(10, TimeUnit.SECONDS);
            }
            byte[] got = pty.receive(writers, 5000);
            Arrays.sort(got);
            assertArrayEquals("abcdefgh".getBytes(), got);
            pty.send((byte) 'r');
            assertEquals('r', reader.get(5, TimeUnit.SECONDS));
            port.nativeClose();
        }
    }

    @Test
    void javaRangesAreCheckedBeforeThePort() throws Exception {
        try (PtyPort pty = PtyPort.any()) {
            SerialPort port = open(pty);
            pty.send((byte) 'A', (byte) 'B');
            Thread.sleep(100);
            byte[] b = new byte[4];
            int[][] bad = {{-1, 1}, {0, -1}, {3, 2}, {4, 1}, {Integer.MAX_VALUE, 1}, {1, Integer.MAX_VALUE},
                {Integer.MIN_VALUE, 0}, {0, Integer.MIN_VALUE}};
            assertThrows(NullPointerException.class, () -> port.readBytes(null, 0, 1));
            assertThrows(NullPointerException.class, () -> port.writeBytes(null, 0, 1));
            for (int[] range : bad) {
                String at = " at " + range[0] + ", " + range[1];
                assertThrows(IndexOutOfBoundsException.class, () -> port.readBytes(b, range[0], range[1]), "read" + at);
                assertThrows(IndexOutOfBoundsException.class, () -> port.writeBytes(b, range[0], range[1]), "write" + at);
            }
            // Nothing was consumed and nothing sent.
            assertEquals(2, port.readBytes(b, 1, 3));
            assertArrayEquals(new byte[] {0, 'A', 'B', 0}, b);
            assertEquals(0, pty.receive(1, 300).length);
            byte[] out = {'x', 'y', 'z', 'w'};
            port.writeBytes(out, 1, 2);
            assertArrayEquals(new byte[] {'y', 'z'}, pty.receive(2, 5000));
            port.nativeClose();
        }
    }

    @Test
    void closedPorts() throws Exception {
        try (PtyPort pty = PtyPort.any()) {
            // Closed after its stream was made: the device calls fail.
            SerialPort used = open(pty);
            used.writeByte('u');
            assertArrayEquals(new byte[] {'u'}, pty.receive(1, 5000));
            used.nativeClose();
            used.nativeClose();
            byte[] b = new byte[8];
            assertThrows(IOException.class, used::readByte);
            assertThrows(IOException.class, () -> used.readBytes(b, 0, 8));
            assertThrows(IOException.class, () -> used.writeByte(1));
            assertThrows(IOException.class, () -> used.writeBytes(b, 0, 8));
            used.purge(15);
            assertFalse(used.setFlowControl(1));
            assertFalse(used.setFlowControl(-1));

            // Closed before it had a stream: reads see no stream, writes fail.
            SerialPort unused = open(pty);
            unused.nativeClose();
            assertEquals(-1, unused.readByte());
            assertEquals(-1, unused.readBytes(b, 0, 8));
            assertThrows(IOException.class, () -> unused.writeByte(1));
            assertThrows(IOException.class, () -> unused.writeBytes(b, 0, 8));
            unused.purge(15);
            assertFalse(unused.setFlowControl(2));
            unused.nativeClose();
            assertEquals(0, pty.drain().length);
        }
    }

    @Test
    void purgeOfAnOpenPort() throws Exception {
        try (PtyPort pty = PtyPort.any()) {
            SerialPort port = open(pty);
            pty.send((byte) 'o', (byte) 'l', (byte) 'd');
            Thread.sleep(100);
            port.purge(8 | 2);
            pty.send((byte) 'n');
            assertEquals('n', port.readByte());
            port.nativeClose();
            SerialPort purging = new SerialPort();
            pty.send((byte) 'x');
            Thread.sleep(100);
            purging.create(pty.name(), 9600, 8, 0, 1, -1, true);
            pty.send((byte) 'y');
            assertEquals('y', purging.readByte());
            purging.nativeClose();
        }
    }

    @Test
    void forgedHandlesNameNoPort() throws Exception {
        int[] forged = {0, -1, 0x7fffffff, Integer.MIN_VALUE, 0x5eed5eed, -0x12345678};
        for (int handle : forged) {
            SerialPort port = new SerialPort();
            port.nativeObject = handle;
            String at = "handle " + handle;
            byte[] b = new byte[4];
            assertEquals(-1, port.readByte(), at);
            assertEquals(-1, port.readBytes(b, 0, 4), at);
            assertThrows(IOException.class, () -> port.writeByte(1), at);
            assertThrows(IOException.class, () -> port.writeBytes(b, 0, 4), at);
            port.purge(15);
            assertFalse(port.setFlowControl(1), at);
            port.nativeClose();
            assertEquals(handle, port.nativeObject, at);
        }
    }
}
