package processtest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import nuv.sys.registry.Registry;
import nuv.sys.registry.RegistryProcess;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** Children started through the shell and watched through RegistryProcess.processOp. */
class ProcessTest {
    static final int RELEASE = -1, DESTROY = 0, WAIT = 1, EXIT_VALUE = 2;

    static Path dir;
    static ExecutorService pool = Executors.newCachedThreadPool();
    static List<Integer> started = new ArrayList<>();

    static String windowsPath(Path p) {
        return "Z:" + p.toAbsolutePath().toString().replace('/', '\\');
    }

    static String child() {
        return windowsPath(Path.of(System.getProperty("nuv.rig.dir"), "process_child.exe"));
    }

    /** A child through the shell that exits with code after delay ("never": does not end). */
    static int start(int code, String delay, Path record) throws Exception {
        String parameters = code + " " + delay + (record == null ? "" : " \"" + windowsPath(record) + "\"");
        int h = Registry.nativeWindowsShellExecute(child(), null, parameters, null);
        assertNotEquals(0, h, "the shell gives a process for a program");
        synchronized (started) {
            started.add(h);
        }
        return h;
    }

    /** Op 1 on another thread, bounded so that a fault fails instead of hanging. */
    static Future<Integer> waitAsync(int h) {
        return pool.submit(() -> RegistryProcess.processOp(h, WAIT));
    }

    static int waitFor(int h) throws Exception {
        return waitAsync(h).get(30, TimeUnit.SECONDS);
    }

    static String read(Path record) throws Exception {
        return Files.exists(record) ? new String(Files.readAllBytes(record), StandardCharsets.UTF_8) : "";
    }

    @BeforeAll
    static void setUp() throws Exception {
        dir = Files.createTempDirectory("processtest");
    }

    @AfterAll
    static void tearDown() throws Exception {
        // Children the tests left running end here; released handles name
        // nothing by now and these calls do nothing.
        for (int h : started) {
            RegistryProcess.processOp(h, DESTROY);
            RegistryProcess.processOp(h, RELEASE);
        }
        pool.shutdownNow();
        for (File f : dir.toFile().listFiles()) {
            f.delete();
        }
        dir.toFile().delete();
    }

    @Test
    void exitCodesAsReported() throws Exception {
        int[][] cases = {{3, 3}, {0, 0}, {259, 0}, {-7, -7}};
        for (int[] c : cases) {
            int h = start(c[0], "0", null);
            assertEquals(c[1], waitFor(h), "exit " + c[0]);
            assertEquals(c[1], RegistryProcess.processOp(h, EXIT_VALUE));
            assertEquals(c[1], RegistryProcess.processOp(h, EXIT_VALUE), "every time");
            assertEquals(c[1], waitFor(h), "an ended process answers at once");
            assertEquals(0, RegistryProcess.processOp(h, RELEASE));
        }
    }

    @Test
    void stillRunningThenDestroyed() throws Exception {
        int h = start(5, "never", null);
        IllegalThreadStateException e = assertThrows(IllegalThreadStateException.class,
                () -> RegistryProcess.processOp(h, EXIT_VALUE));
        assertEquals("Process still running.", e.getMessage());
        assertEquals(0, RegistryProcess.processOp(h, DESTROY));
        assertEquals(-1, waitFor(h));
        assertEquals(-1, RegistryProcess.processOp(h, EXIT_VALUE));
        assertEquals(0, RegistryProcess.processOp(h, RELEASE));
    }

    @Test
    void twoThreadsWaitAtOnce() throws Exception {
        int h = start(3, "800", null);
        Future<Integer> a = waitAsync(h), b = waitAsync(h);
        assertThrows(IllegalThreadStateException.class, () -> RegistryProcess.processOp(h, EXIT_VALUE));
        assertEquals(3, a.get(30, TimeUnit.SECONDS));
        assertEquals(3, b.get(30, TimeUnit.SECONDS));
        assertEquals(0, RegistryProcess.processOp(h, RELEASE));
    }

    @Test
    void releasedWhileRunningLeavesTheChildRunning() throws Exception {
        Path record = dir.resolve("released.txt");
        int h = start(0, "1500", record);
        assertEquals(0, RegistryProcess.processOp(h, RELEASE));
        long end = System.currentTimeMillis() + 30000;
        while (!read(record).contains("ended") && System.currentTimeMillis() < end) {
            Thread.sleep(50);
        }
        assertTrue(read(record).contains("ended"), "the child ran to its end: " + read(record));
    }

    @Test
    void handlesThatNameNoProcess() throws Exception {
        // Ends by itself: once released it cannot be destroyed.
        int h = start(0, "3000", null);
        for (int op : new int[] {3, -2, 100, Integer.MIN_VALUE}) {
            assertEquals(0, RegistryProcess.processOp(h, op), "unknown op " + op);
        }
        assertThrows(IllegalThreadStateException.class, () -> RegistryProcess.processOp(h, EXIT_VALUE),
                "unknown ops left the child alone");
        for (int handle : new int[] {0, -1, 0x7654321}) {
            for (int op = -1; op <= 3; op++) {
                assertEquals(0, RegistryProcess.processOp(handle, op), "handle " + handle + " op " + op);
            }
        }
        assertEquals(0, RegistryProcess.processOp(h, RELEASE));
        // The handle names nothing now: no exception for a running child,
        // no second release, no destroy, no wait.
        for (int op = -1; op <= 2; op++) {
            assertEquals(0, RegistryProcess.processOp(h, op), "released handle, op " + op);
        }
    }

    @Test
    void givenBackWhileAnotherThreadWaits() throws Exception {
        int h = start(3, "800", null);
        Future<Integer> waiting = waitAsync(h);
        Thread.sleep(200);
        assertEquals(0, RegistryProcess.processOp(h, RELEASE));
        assertEquals(3, waiting.get(30, TimeUnit.SECONDS), "the waiting call kept its process");
        assertEquals(0, RegistryProcess.processOp(h, EXIT_VALUE));
    }
}
