package stresstest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicLongArray;
import java.util.concurrent.locks.ReentrantReadWriteLock;
import nuv.io.SerialPort;
import nuv.nativeaccess.NativeStream;
import nuv.net.rapi.Rapi;
import nuv.net.rapi.RapiFile;
import nuv.sys.registry.Registry;
import nuv.sys.registry.RegistryProcess;
import nuvtest.FilesProbe;
import nuvtest.StressProbe;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import rapitest.EmulatedDevice;
import serialtest.PtyPort;

/**
 * Eight threads of mixed calls on one local file stream, one device file stream, one serial port
 * and one child process, while a ninth closes or releases each object whenever a call is inside
 * it and puts a fresh one in its place. Every byte that comes back is checked against the pattern
 * it was written or sent with; every failure must be the one the native promises for a closed
 * object; and the host process holds no more handles afterwards than after a warm-up round.
 * The seed is printed; NUV_STRESS_SEED (or -Dnuv.stress.seed) replays each thread's calls.
 */
class StressTest {
    static final int WORKERS = 8;
    static final int OPS = Integer.getInteger("nuv.stress.ops", 1000);
    static final int WARM_UP_OPS = 200;
    static final int WINE_OWN_HANDLES = 3;
    static final long WATCHDOG_SECONDS = 120;
    static final int CLOSE = -1, SKIP = 0, READ = 1, FLUSH = 10, WRITE = 11, GET_POSITION = 20,
            SET_POSITION = 21, LENGTH = 22;
    static final int RELEASE = -1, DESTROY = 0, WAIT = 1, EXIT_VALUE = 2;
    static final int INITIAL_LENGTH = 64 * 1024, MAX_LENGTH = 256 * 1024;
    static final String[] KINDS = {"file stream", "device stream", "serial port", "process"};

    static long seed;
    static Path dir;
    static PtyPort pty;
    static final AtomicInteger threadCount = new AtomicInteger();
    static final ExecutorService pool = Executors.newFixedThreadPool(WORKERS, r -> daemon(r, "stress-" + threadCount.incrementAndGet()));
    /**
     * The closer's thread, the same in every round: what the system makes once for each thread that
     * opens and starts things (the shell's, say) is then made in the warm-up.
     */
    static final ExecutorService closerThread = Executors.newSingleThreadExecutor(r -> daemon(r, "stress-closer"));

    // ---- The pattern of the stream files: 16-byte records, each naming its own number, so
    // that any 31 bytes or more read from anywhere tell where they came from.

    static long mix(long r) {
        return r * 0x9E3779B97F4A7C15L + 0x632BE59BD9B4E019L;
    }

    static byte at(long p) {
        long r = p >>> 4;
        int i = (int) (p & 15);
        long word = i < 8 ? r : mix(r);
        return (byte) (word >>> (8 * (7 - (i & 7))));
    }

    static byte[] pattern(long p, int n) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; i++) {
            b[i] = at(p + i);
        }
        return b;
    }

    static boolean matches(byte[] b, int off, int n, long p) {
        for (int i = 0; i < n; i++) {
            if (b[off + i] != at(p + i)) {
                return false;
            }
        }
        return true;
    }

    static long word(byte[] b, int off) {
        long w = 0;
        for (int i = 0; i < 8; i++) {
            w = (w << 8) | (b[off + i] & 0xFF);
        }
        return w;
    }

    /** Where n ≥ 31 bytes of the pattern start; -1 when they are no slice of it. */
    static long locate(byte[] b, int off, int n) {
        for (int a = 0; a < 16 && a + 16 <= n; a++) {
            long r = word(b, off + a);
            if (r >= 0 && r < (1L << 40) && word(b, off + a + 8) == mix(r)) {
                long p = r * 16 - a;
                return p >= 0 && matches(b, off, n, p) ? p : -1;
            }
        }
        return -1;
    }

    // ---- One round's objects.

    /** One object of a kind as the workers find it; replaced whole when the closer takes it. */
    static final class Generation {
        final int handle;
        final SerialPort port;
        final int exitCode;
        volatile boolean closed, destroyed;

        Generation(int handle, SerialPort port, int exitCode) {
            this.handle = handle;
            this.port = port;
            this.exitCode = exitCode;
        }
    }

    static final class Slot {
        final String kind;
        volatile Generation current;
        final AtomicInteger inside = new AtomicInteger();
        final AtomicInteger closes = new AtomicInteger(), closesWhileInside = new AtomicInteger();
        /** Streams: shared for calls that keep the contents, exclusive for a seek and its transfer. */
        final ReentrantReadWriteLock order = new ReentrantReadWriteLock();
        /** Streams: the file's length, changed only under the exclusive lock. */
        volatile long length = INITIAL_LENGTH;

        Slot(String kind) {
            this.kind = kind;
        }
    }

    final class Round {
        final Slot file = new Slot(KINDS[0]), device = new Slot(KINDS[1]), serial = new Slot(KINDS[2]),
                process = new Slot(KINDS[3]);
        final Slot[] slots = {file, device, serial, process};
        final ConcurrentLinkedQueue<String> faults = new ConcurrentLinkedQueue<>();
        final AtomicLong calls = new AtomicLong(), refused = new AtomicLong();
        // Serial bytes: sent by the peer and read by the port; written by the port and seen by the peer.
        final AtomicLong fed = new AtomicLong(), readTotal = new AtomicLong();
        final AtomicLongArray readCounts = new AtomicLongArray(256);
        final AtomicLongArray writtenCounts = new AtomicLongArray(256), triedCounts = new AtomicLongArray(256);
        volatile boolean stopClosing, stopFeeding;
        final Path localFile = dir.resolve("stress.bin");
        final Path deviceFile = EmulatedDevice.sandbox().resolve("files").resolve("stress.bin");

        void fault(String what) {
            faults.add(Thread.currentThread().getName() + ": " + what);
        }

        Generation openFile() {
            int h = FilesProbe.openFileStream(windowsPath(localFile), "rw");
            if (h == 0) {
                fault("the local file stream did not open again");
            }
            return new Generation(h, null, 0);
        }

        Generation openDevice() throws Exception {
            return new Generation(RapiFile.fileStream("\\stress.bin", "rw"), null, 0);
        }

        Generation openPort() throws IOException {
            SerialPort port = new SerialPort();
            port.create(pty.name(), 115200, 8, 0, 1, -1, false);
            return new Generation(0, port, 0);
        }

        Generation startChild(Random random) throws Exception {
            int code = 1 + random.nextInt(100);
            String delay = Integer.toString(10 + random.nextInt(90));
            int h = Registry.nativeWindowsShellExecute(child(), null, code + " " + delay, null);
            if (h == 0) {
                fault("the shell started no child");
            }
            return new Generation(h, null, code);
        }

        void setUp() throws Exception {
            Files.write(localFile, pattern(0, INITIAL_LENGTH));
            Files.createDirectories(deviceFile.getParent());
            Files.write(deviceFile, pattern(0, INITIAL_LENGTH));
            file.current = openFile();
            device.current = openDevice();
            serial.current = openPort();
            process.current = startChild(new Random(seed));
        }

        // ---- The workers' calls. Each returns normally or throws what the native may throw;
        // enter() and leave() bracket the time spent inside the object.

        void streamCall(Slot s, Random random, int index) throws Exception {
            Generation g = s.current;
            int choice = random.nextInt(10);
            boolean exclusive = choice >= 8;
            var lock = exclusive ? s.order.writeLock() : s.order.readLock();
            lock.lock();
            s.inside.incrementAndGet();
            try {
                long length = s.length;
                switch (choice) {
                case 0, 1, 2 -> {
                    // A read from wherever the position is: the bytes name their place.
                    int n = 32 + random.nextInt(4000), off = random.nextInt(8);
                    byte[] b = new byte[n + 16];
                    random.nextBytes(b);
                    byte[] before = b.clone();
                    long got = NativeStream.streamOperation(g.handle, READ, b, off, n);
                    if (got > 0) {
                        int k = (int) got;
                        long p = k == n ? locate(b, off, k) : length - k;
                        if (k > n || p < 0 || p + k > length || !matches(b, off, k, p)) {
                            fault(s.kind + " call " + index + ": read " + k + " of " + n + " bytes that are no slice of the file");
                        }
                        untouched(s, index, b, before, off, k);
                    } else if (got != -1) {
                        fault(s.kind + " call " + index + ": read gave " + got);
                    } else {
                        untouched(s, index, b, before, off, 0);
                    }
                }
                case 3 -> {
                    long n = random.nextInt(5000);
                    long got = NativeStream.streamOperation(g.handle, SKIP, null, 0, n);
                    if (got < -1 || got > n || (got == -1 && !g.closed)) {
                        fault(s.kind + " call " + index + ": skip " + n + " gave " + got);
                    }
                }
                case 4 -> {
                    long p = NativeStream.streamOperation(g.handle, GET_POSITION, null, 0, 0);
                    if (p < 0) {
                        fault(s.kind + " call " + index + ": position " + p);
                    }
                }
                case 5 -> NativeStream.streamOperation(g.handle, SET_POSITION, null, 0, random.nextInt((int) length + 64));
                case 6 -> {
                    long n = NativeStream.streamOperation(g.handle, LENGTH, null, 0, 0);
                    if (n != length) {
                        fault(s.kind + " call " + index + ": length " + n + ", not " + length);
                    }
                }
                case 7 -> NativeStream.streamOperation(g.handle, FLUSH, null, 0, 0);
                case 8 -> {
                    // Writes put back the pattern's own bytes, up to the end and beyond it.
                    long p = random.nextInt((int) Math.min(length, MAX_LENGTH) + 1);
                    int n = 1 + random.nextInt(4096), off = random.nextInt(8);
                    byte[] b = new byte[off + n];
                    System.arraycopy(pattern(p, n), 0, b, off, n);
                    NativeStream.streamOperation(g.handle, SET_POSITION, null, 0, p);
                    NativeStream.streamOperation(g.handle, WRITE, b, off, n);
                    if (p + n > length) {
                        s.length = p + n;
                    }
                    long q = NativeStream.streamOperation(g.handle, GET_POSITION, null, 0, 0);
                    if (q != p + n) {
                        fault(s.kind + " call " + index + ": " + n + " bytes written at " + p + " left the position at " + q);
                    }
                }
                default -> {
                    long p = random.nextInt((int) length + 64);
                    int n = 1 + random.nextInt(4096);
                    byte[] b = new byte[n];
                    NativeStream.streamOperation(g.handle, SET_POSITION, null, 0, p);
                    long got = NativeStream.streamOperation(g.handle, READ, b, 0, n);
                    long expected = Math.min(n, length - p);
                    if (expected <= 0 ? got != -1 : got != expected || !matches(b, 0, (int) got, p)) {
                        fault(s.kind + " call " + index + ": read of " + n + " at " + p + " of " + length + " gave " + got
                                + (got > 0 && !matches(b, 0, (int) got, p) ? " bytes not of the file" : ""));
                    }
                }
                }
            } catch (IOException e) {
                refusal(s, g, index, e);
            } finally {
                s.inside.decrementAndGet();
                lock.unlock();
            }
        }

        void untouched(Slot s, int index, byte[] b, byte[] before, int off, int n) {
            for (int i = 0; i < b.length; i++) {
                if ((i < off || i >= off + n) && b[i] != before[i]) {
                    fault(s.kind + " call " + index + ": the read wrote outside its range, at " + i);
                    return;
                }
            }
        }

        void refusal(Slot s, Generation g, int index, Exception e) {
            refused.incrementAndGet();
            if (!g.closed) {
                fault(s.kind + " call " + index + ": " + e + " from an object nobody closed");
            }
        }

        void serialCall(Random random, int index) throws Exception {
            Slot s = serial;
            Generation g = s.current;
            s.inside.incrementAndGet();
            try {
                switch (random.nextInt(4)) {
                case 0 -> {
                    int n = 1 + random.nextInt(256), off = random.nextInt(4);
                    byte[] b = new byte[off + n + 4];
                    int got = g.port.readBytes(b, off, n);
                    if (got > 0 && got <= n) {
                        for (int i = 1; i < got; i++) {
                            if (((b[off + i] - b[off + i - 1]) & 0xFF) != 1) {
                                fault("serial call " + index + ": read bytes out of sequence at " + i + " of " + got);
                                break;
                            }
                        }
                        for (int i = 0; i < got; i++) {
                            readCounts.incrementAndGet(b[off + i] & 0xFF);
                        }
                        readTotal.addAndGet(got);
                    } else if (!(got == -1 && g.closed)) {
                        fault("serial call " + index + ": readBytes of " + n + " gave " + got);
                    }
                }
                case 1 -> {
                    int v = g.port.readByte();
                    if (v >= 0 && v <= 255) {
                        readCounts.incrementAndGet(v);
                        readTotal.incrementAndGet();
                    } else if (!(v == -1 && g.closed)) {
                        fault("serial call " + index + ": readByte gave " + v);
                    }
                }
                case 2 -> {
                    int n = 1 + random.nextInt(512), off = random.nextInt(4), first = random.nextInt(256);
                    byte[] b = new byte[off + n];
                    for (int i = 0; i < n; i++) {
                        b[off + i] = (byte) (first + i);
                        triedCounts.incrementAndGet((first + i) & 0xFF);
                    }
                    g.port.writeBytes(b, off, n);
                    for (int i = 0; i < n; i++) {
                        writtenCounts.incrementAndGet((first + i) & 0xFF);
                    }
                }
                default -> {
                    int v = random.nextInt();
                    triedCounts.incrementAndGet(v & 0xFF);
                    g.port.writeByte(v);
                    writtenCounts.incrementAndGet(v & 0xFF);
                }
                }
            } catch (IOException e) {
                refusal(s, g, index, e);
            } finally {
                s.inside.decrementAndGet();
            }
        }

        void processCall(Random random, int index) throws Exception {
            Slot s = process;
            Generation g = s.current;
            s.inside.incrementAndGet();
            try {
                boolean waiting = random.nextInt(8) == 0;
                int code = RegistryProcess.processOp(g.handle, waiting ? WAIT : EXIT_VALUE);
                // A released handle names nothing: 0.
                if (!(code == g.exitCode || (code == -1 && g.destroyed) || (code == 0 && g.closed))) {
                    fault("process call " + index + ": op " + (waiting ? WAIT : EXIT_VALUE) + " gave " + code
                            + " for a child exiting with " + g.exitCode);
                }
            } catch (IllegalThreadStateException e) {
                if (!"Process still running.".equals(e.getMessage())) {
                    fault("process call " + index + ": " + e);
                }
            } finally {
                s.inside.decrementAndGet();
            }
        }

        void worker(int id, int ops) {
            Random random = new Random(seed * 31 + id);
            for (int i = 0; i < ops && faults.size() < 50; i++) {
                calls.incrementAndGet();
                try {
                    switch (random.nextInt(4)) {
                    case 0 -> streamCall(file, random, i);
                    case 1 -> streamCall(device, random, i);
                    case 2 -> serialCall(random, i);
                    default -> processCall(random, i);
                    }
                } catch (Throwable t) {
                    fault("call " + i + ": " + t);
                }
            }
        }

        // ---- The closer: waits until a call is inside the object it picked, then closes or
        // releases it and puts a new one in its place.

        void closer() {
            Random random = new Random(seed * 31 + WORKERS);
            while (!stopClosing && faults.size() < 50) {
                Slot s = slots[random.nextInt(slots.length)];
                try {
                    Thread.sleep(random.nextInt(20));
                    long until = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(100);
                    while (s.inside.get() == 0 && System.nanoTime() < until && !stopClosing) {
                        Thread.onSpinWait();
                    }
                    if (s.inside.get() > 0) {
                        s.closesWhileInside.incrementAndGet();
                    }
                    s.closes.incrementAndGet();
                    s.current = replace(s, s.current, random);
                } catch (Throwable t) {
                    fault("closing the " + s.kind + ": " + t);
                }
            }
        }

        /** Closes or releases the object and gives its successor; null at the round's end. */
        Generation replace(Slot s, Generation g, Random random) throws Exception {
            boolean again = random != null;
            if (s == process) {
                if (!again || random.nextBoolean()) {
                    g.destroyed = true;
                    RegistryProcess.processOp(g.handle, DESTROY);
                }
                g.closed = true;
                RegistryProcess.processOp(g.handle, RELEASE);
                return again ? startChild(random) : null;
            }
            g.closed = true;
            if (s == serial) {
                g.port.nativeClose();
                return again ? openPort() : null;
            }
            NativeStream.streamOperation(g.handle, CLOSE, null, 0, 0);
            if (!again) {
                return null;
            }
            return s == file ? openFile() : openDevice();
        }

        void feeder() {
            Random random = new Random(seed * 31 + WORKERS + 1);
            long next = 0;
            try {
                while (!stopFeeding) {
                    byte[] chunk = new byte[1 + random.nextInt(1024)];
                    for (int i = 0; i < chunk.length; i++) {
                        chunk[i] = (byte) (next + i);
                    }
                    // Counted before it goes: the drain reads while this blocks in a full tty.
                    fed.addAndGet(chunk.length);
                    next += chunk.length;
                    pty.send(chunk);
                }
            } catch (IOException e) {
                fault("the serial peer could not send: " + e);
            }
        }

        /** The port reads what the peer sent until every byte has come. */
        void drain() {
            byte[] b = new byte[4096];
            while (readTotal.get() < fed.get()) {
                try {
                    int n = serial.current.port.readBytes(b, 0, (int) Math.min(b.length, fed.get() - readTotal.get()));
                    if (n <= 0) {
                        fault("draining the port gave " + n);
                        return;
                    }
                    for (int i = 0; i < n; i++) {
                        readCounts.incrementAndGet(b[i] & 0xFF);
                    }
                    readTotal.addAndGet(n);
                } catch (IOException e) {
                    fault("draining the port: " + e);
                    return;
                }
            }
        }

        void run(int ops) throws Exception {
            setUp();
            CountDownLatch start = new CountDownLatch(1);
            List<Future<?>> workers = new ArrayList<>();
            for (int w = 0; w < WORKERS; w++) {
                int id = w;
                workers.add(pool.submit(() -> {
                    start.await();
                    worker(id, ops);
                    return null;
                }));
            }
            Future<?> closing = closerThread.submit(() -> {
                start.await();
                closer();
                return null;
            });
            Thread feeding = new Thread(this::feeder, "stress-feeder");
            feeding.setDaemon(true);
            feeding.start();
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(WATCHDOG_SECONDS);
            start.countDown();
            for (Future<?> f : workers) {
                await(f, deadline, "the workers");
            }
            stopClosing = true;
            await(closing, deadline, "the closer");
            stopFeeding = true;
            Future<?> draining = closerThread.submit(this::drain);
            try {
                draining.get(20, TimeUnit.SECONDS);
            } catch (TimeoutException e) {
                // A read waiting for bytes that never come is ended by the close.
                serial.current.port.nativeClose();
                fault("the port did not read all the peer sent: " + readTotal.get() + " of " + fed.get() + " bytes");
            }
            feeding.join(5000);
            Future<?> ending = closerThread.submit(() -> {
                for (Slot s : slots) {
                    replace(s, s.current, null);
                }
                return null;
            });
            await(ending, deadline, "the closing of every object");
        }

        void await(Future<?> f, long deadline, String what) throws Exception {
            StringBuilder inside = new StringBuilder();
            for (Slot s : slots) {
                inside.append(s.kind).append(": ").append(s.inside.get()).append(" calls inside\n");
            }
            within(f, Math.max(1, TimeUnit.NANOSECONDS.toSeconds(deadline - System.nanoTime())), what, inside.toString());
        }

        void check(boolean counted) throws Exception {
            System.out.println("stress: " + calls.get() + " calls, " + refused.get() + " refused by a close");
            for (Slot s : slots) {
                System.out.println("stress: " + s.kind + " closed " + s.closes.get() + " times, " + s.closesWhileInside.get()
                        + " with a call inside");
            }
            assertEquals(List.of(), new ArrayList<>(faults), "seed " + seed);
            for (Slot s : counted ? slots : new Slot[0]) {
                assertTrue(s.closesWhileInside.get() > 0, "the " + s.kind + " was closed while a call was inside it");
                assertTrue(s.closes.get() > 2 * WINE_OWN_HANDLES, "the " + s.kind + " was closed often enough to show a leak");
            }
            for (Slot s : new Slot[] {file, device}) {
                Path p = s == file ? localFile : deviceFile;
                byte[] all = Files.readAllBytes(p);
                assertEquals(s.length, all.length, "the " + s.kind + "'s file ends where the last write ended");
                assertArrayEquals(pattern(0, all.length), all, "the " + s.kind + "'s file holds only the pattern");
            }
            Path overlaps = EmulatedDevice.sandbox().resolve("overlaps.log");
            assertTrue(!Files.exists(overlaps) || Files.size(overlaps) == 0, "a device handle closed inside a read: "
                    + (Files.exists(overlaps) ? Files.readString(overlaps) : ""));
            long fedTotal = fed.get();
            for (int v = 0; v < 256; v++) {
                long expected = fedTotal / 256 + (v < fedTotal % 256 ? 1 : 0);
                assertEquals(expected, readCounts.get(v), "bytes of value " + v + " the port read of " + fedTotal + " sent");
            }
            long written = 0;
            for (int v = 0; v < 256; v++) {
                written += writtenCounts.get(v);
            }
            byte[] seen = pty.receive((int) written, 10000);
            long[] seenCounts = new long[256];
            for (byte b : pty.drain()) {
                seenCounts[b & 0xFF]++;
            }
            for (byte b : seen) {
                seenCounts[b & 0xFF]++;
            }
            for (int v = 0; v < 256; v++) {
                long value = v;
                assertTrue(seenCounts[v] >= writtenCounts.get(v) && seenCounts[v] <= triedCounts.get(v),
                        () -> "the peer got " + seenCounts[(int) value] + " bytes of value " + value + ": " + writtenCounts.get((int) value)
                                + " were written, " + triedCounts.get((int) value) + " tried");
            }
        }
    }

    /** The task's result; on a time-out, the stress threads' stacks, then a failure. */
    static <T> T within(Future<T> f, long seconds, String what, String more) throws Exception {
        try {
            return f.get(seconds, TimeUnit.SECONDS);
        } catch (TimeoutException e) {
            StringBuilder dump = new StringBuilder();
            for (Map.Entry<Thread, StackTraceElement[]> t : Thread.getAllStackTraces().entrySet()) {
                if (t.getKey().getName().startsWith("stress-")) {
                    dump.append('"').append(t.getKey().getName()).append("\" ").append(t.getKey().getState()).append('\n');
                    for (StackTraceElement frame : t.getValue()) {
                        dump.append("    at ").append(frame).append('\n');
                    }
                }
            }
            dump.append(more);
            System.err.println("stress: WATCHDOG: " + what + " did not finish within " + seconds + " s (seed " + seed
                    + "); the stress threads:\n" + dump);
            return fail(what + " did not finish within " + seconds + " s (seed " + seed + "):\n" + dump);
        }
    }

    static Thread daemon(Runnable r, String name) {
        Thread t = new Thread(r, name);
        t.setDaemon(true);
        return t;
    }

    static String windowsPath(Path p) {
        return "Z:" + p.toAbsolutePath().toString().replace('/', '\\');
    }

    static String child() {
        return windowsPath(Path.of(System.getProperty("nuv.rig.dir"), "process_child.exe"));
    }

    /**
     * The host's handles once nothing of the round is left (a count that stops falling), less those
     * the library keeps for reuse by later threads: {all, kept for reuse}.
     */
    static int[] settledHandles() throws Exception {
        Future<int[]> f = closerThread.submit(() -> {
            int last = StressProbe.handleCount();
            for (int i = 0; i < 20; i++) {
                Thread.sleep(250);
                int now = StressProbe.handleCount();
                if (now == last && i >= 4) {
                    break;
                }
                last = now;
            }
            return new int[] {last, StressProbe.pooledHandles()};
        });
        int[] n = within(f, 120, "counting the host's handles", "");
        assertTrue(n[0] > 0, "the host's handle count: " + n[0]);
        return n;
    }

    @BeforeAll
    static void setUp() throws Exception {
        String given = System.getenv("NUV_STRESS_SEED");
        seed = Long.getLong("nuv.stress.seed", given != null ? Long.parseLong(given) : System.nanoTime());
        System.out.println("stress: seed " + seed + " (NUV_STRESS_SEED=" + seed + " replays each thread's calls)");
        dir = Files.createTempDirectory("stresstest");
        pty = PtyPort.any();
        EmulatedDevice.control();
        // The first call starts the bridge's host, which may take the bridge's own time-out.
        within(closerThread.submit(() -> {
            Rapi.connect(5000);
            return null;
        }), 200, "the device's connection", "");
        // Every worker's first call is made here: the bridge's connection
        // of a thread is one more thread of the host.
        CyclicBarrier all = new CyclicBarrier(WORKERS);
        List<Future<Integer>> primed = new ArrayList<>();
        for (int i = 0; i < WORKERS; i++) {
            primed.add(pool.submit(() -> {
                all.await();
                return StressProbe.handleCount();
            }));
        }
        for (Future<Integer> f : primed) {
            within(f, 120, "the workers' first calls", "");
        }
    }

    @AfterAll
    static void tearDown() throws Exception {
        pool.shutdownNow();
        closerThread.shutdownNow();
        if (pty != null) {
            pty.close();
        }
        for (Path p : Files.list(dir).toArray(Path[]::new)) {
            Files.delete(p);
        }
        Files.delete(dir);
    }

    @Test
    void everyObjectClosedUnderEightThreads() throws Exception {
        // The warm-up makes what the natives make once (threads, the link collector, the
        // bridge's connection of every pool thread) before the handles are counted.
        Round warmUp = new Round();
        warmUp.run(WARM_UP_OPS);
        warmUp.check(false);
        int[] before = settledHandles();
        long started = System.nanoTime();
        Round round = new Round();
        round.run(OPS);
        System.out.println("stress: " + WORKERS + " x " + OPS + " calls in "
                + TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - started) + " ms");
        round.check(true);
        int[] after = settledHandles();
        System.out.println("stress: host handles " + before[0] + " before (" + before[1] + " kept for reuse), " + after[0]
                + " after (" + after[1] + ")");
        // Wine makes a few handles of its own on first use by a thread or a path (its profile
        // cache's registry key, a thread's event) that a warm-up may not have reached; a leak of
        // the natives' own costs at least one handle for each of the dozens of objects closed.
        int leaked = (after[0] - after[1]) - (before[0] - before[1]);
        assertTrue(leaked <= WINE_OWN_HANDLES, "the host holds " + leaked + " handles more after the round (" + before[0] + " before, "
                + after[0] + " after, of which " + before[1] + " and " + after[1] + " kept for reuse; seed " + seed + ")");
    }
}
