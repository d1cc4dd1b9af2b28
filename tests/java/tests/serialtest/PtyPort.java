package serialtest;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.util.concurrent.TimeUnit;

/**
 * A real serial port for a test: socat makes a pseudo-terminal pair, a
 * dosdevices/comN link in the rig's Wine prefix names one end COMN, and the
 * test holds the other end. What Java writes to the port arrives at the peer
 * and what the test writes to the peer is what Java reads, through Wine's
 * serial driver and a real tty. socat is started here and ended by its process id.
 */
public final class PtyPort implements AutoCloseable {
    /** Numbers the Java tests take when they want any port; 1 to 9 are asked for by number. */
    private static final int FIRST_FREE = 200;
    private static final int LAST_FREE = 255;

    public final int number;
    private final Path dir;
    private final Process socat;
    private final Path link;
    /** Where the link pointed before, put back on close; null when there was none. */
    private final Path linkBefore;
    private final FileChannel lockChannel;
    private final FileLock lock;
    private final OutputStream peerOut;
    private final InputStream peerIn;
    private final ByteArrayOutputStream received = new ByteArrayOutputStream();
    private final Thread reader;
    private boolean peerEnded;

    /** Numbers whose lock this JVM holds. */
    private static final java.util.Set<Integer> held = java.util.concurrent.ConcurrentHashMap.newKeySet();

    /** socat processes still running, ended when the JVM ends before their test closed them. */
    private static final java.util.Set<Process> running = java.util.concurrent.ConcurrentHashMap.newKeySet();

    static {
        Runtime.getRuntime().addShutdownHook(new Thread(() -> running.forEach(Process::destroy)));
    }

    static Path prefix() {
        return Paths.get(System.getProperty("nuv.wineprefix"));
    }

    /** A port under the first free number of the Java tests' range. */
    public static PtyPort any() throws IOException {
        Path locks = prefix().resolveSibling(prefix().getFileName() + ".serial-ports");
        Files.createDirectories(locks);
        for (int n = FIRST_FREE; n <= LAST_FREE; n++) {
            // A number this JVM holds is passed over unopened: closing a second channel on its
            // lock file would give up the lock.
            if (held.contains(n))
                continue;
            FileChannel channel = FileChannel.open(locks.resolve(n + ".java.lock"), StandardOpenOption.CREATE,
                    StandardOpenOption.WRITE);
            FileLock l = channel.tryLock();
            if (l != null) {
                held.add(n);
                return new PtyPort(n, channel, l);
            }
            channel.close();
        }
        throw new IOException("no free serial port number");
    }

    /** The port COM<number>; the caller owns that number among the tests. */
    static PtyPort numbered(int number) throws IOException {
        return new PtyPort(number, null, null);
    }

    private PtyPort(int number, FileChannel lockChannel, FileLock lock) throws IOException {
        this.number = number;
        this.lockChannel = lockChannel;
        this.lock = lock;
        Files.createDirectories(prefix().resolve("dosdevices"));
        dir = Files.createTempDirectory("nuv-serial");
        socat = new ProcessBuilder("socat", "pty,raw,echo=0,link=" + dir.resolve("port"),
                "pty,raw,echo=0,link=" + dir.resolve("peer"))
                .redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null")))
                .redirectOutput(ProcessBuilder.Redirect.DISCARD).redirectError(ProcessBuilder.Redirect.DISCARD)
                .start();
        running.add(socat);
        long until = System.nanoTime() + TimeUnit.SECONDS.toNanos(5);
        while (!(Files.exists(dir.resolve("port")) && Files.exists(dir.resolve("peer")))) {
            if (System.nanoTime() > until || !socat.isAlive()) {
                socat.destroyForcibly();
                throw new IOException("socat made no pty pair");
            }
            sleep(20);
        }
        link = prefix().resolve("dosdevices").resolve("com" + number);
        linkBefore = Files.isSymbolicLink(link) ? Files.readSymbolicLink(link) : null;
        Files.deleteIfExists(link);
        Files.createSymbolicLink(link, dir.resolve("port"));
        peerOut = new FileOutputStream(dir.resolve("peer").toFile());
        peerIn = new FileInputStream(dir.resolve("peer").toFile());
        reader = new Thread(this::readPeer, "pty peer " + number);
        reader.setDaemon(true);
        reader.start();
    }

    /** The name Java opens: COMn: for 1 to 9, the device path otherwise. */
    public String name() {
        return number <= 9 ? "COM" + number + ":" : "\\\\.\\COM" + number;
    }

    /** The tty of the end Wine opens, where its line settings show. */
    Path tty() {
        return dir.resolve("port");
    }

    private void readPeer() {
        byte[] chunk = new byte[65536];
        try {
            for (;;) {
                int n = peerIn.read(chunk);
                if (n < 0) {
                    break;
                }
                synchronized (received) {
                    received.write(chunk, 0, n);
                    received.notifyAll();
                }
            }
        } catch (IOException ended) {
            // The pair went away.
        }
        synchronized (received) {
            peerEnded = true;
            received.notifyAll();
        }
    }

    /**
     * Sends from a thread of its own, for more than the tty buffers hold
     * while the port is not yet read; the thread ends with the pair at the latest.
     */
    Thread sendInBackground(byte[] bytes) {
        Thread t = new Thread(() -> {
            try {
                send(bytes);
            } catch (IOException ended) {
                // The pair went away.
            }
        }, "pty sender " + number);
        t.setDaemon(true);
        t.start();
        return t;
    }

    public void send(byte... bytes) throws IOException {
        peerOut.write(bytes);
        peerOut.flush();
    }

    /** Exactly n bytes the port sent, waiting at most timeoutMs; fewer when they did not come. */
    public byte[] receive(int n, long timeoutMs) throws InterruptedException {
        long until = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(timeoutMs);
        synchronized (received) {
            while (received.size() < n && !peerEnded) {
                long left = TimeUnit.NANOSECONDS.toMillis(until - System.nanoTime());
                if (left <= 0) {
                    break;
                }
                received.wait(left);
            }
            byte[] all = received.toByteArray();
            int taken = Math.min(n, all.length);
            byte[] out = new byte[taken];
            System.arraycopy(all, 0, out, 0, taken);
            received.reset();
            received.write(all, taken, all.length - taken);
            return out;
        }
    }

    /** What arrived so far, taken. */
    public byte[] drain() {
        synchronized (received) {
            byte[] all = received.toByteArray();
            received.reset();
            return all;
        }
    }

    /** The line settings of Wine's end as stty prints them. */
    String stty() throws IOException, InterruptedException {
        Process p = new ProcessBuilder("stty", "-F", tty().toString(), "-a")
                .redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null")))
                .redirectErrorStream(true).start();
        byte[] out = p.getInputStream().readAllBytes();
        if (!p.waitFor(10, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new IOException("stty did not finish");
        }
        return new String(out, StandardCharsets.US_ASCII);
    }

    @Override
    public void close() throws IOException {
        socat.destroy();
        running.remove(socat);
        try {
            if (!socat.waitFor(5, TimeUnit.SECONDS)) {
                socat.destroyForcibly();
                socat.waitFor(5, TimeUnit.SECONDS);
            }
            reader.join(5000);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        peerOut.close();
        peerIn.close();
        Files.deleteIfExists(link);
        if (linkBefore != null) {
            Files.createSymbolicLink(link, linkBefore);
        }
        for (String end : new String[] {"port", "peer"}) {
            Files.deleteIfExists(dir.resolve(end));
        }
        Files.deleteIfExists(dir);
        if (lock != null) {
            lock.release();
            lockChannel.close();
            held.remove(number);
        }
    }

    static void sleep(long ms) {
        try {
            Thread.sleep(ms);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}
