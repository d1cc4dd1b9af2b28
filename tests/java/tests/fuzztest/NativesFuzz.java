package fuzztest;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.SplittableRandom;
import java.util.Vector;
import java.util.stream.Stream;
import nuv.fx.Font;
import nuv.fx.gui.NativeWindowSurface;
import nuv.io.File;
import nuv.io.SerialPort;
import nuv.nativeaccess.NativeStream;
import nuv.net.RemoteServer;
import nuv.net.rapi.DeviceInfo;
import nuv.net.rapi.Rapi;
import nuv.net.rapi.RapiException;
import nuv.net.rapi.RapiFile;
import nuv.sys.Locale;
import nuv.sys.Vm;
import nuv.sys.Windows;
import nuv.sys.registry.Registry;
import nuv.sys.registry.RegistryKey;
import nuv.sys.registry.RegistryProcess;
import nuv.sys.registry.RegistryValue;
import nuvbridge.BridgeError;
import serialtest.PtyPort;

/**
 * Calls every native of java_nuv64 with generated arguments, the way a careless or hostile caller
 * would, and fails on what no caller may see: a dead host, a call that does not come back, an
 * exception the native's contract does not name, bytes changed by a round trip, a file made
 * outside the sandbox.
 *
 * Call i draws its arguments from a random source of its own, made from the seed and i, so a
 * failure replays from the seed alone, or by itself (only) on fresh fixtures. Every call is
 * printed with its index before it is made: a JNI warning of the JVM lands right below the call
 * that caused it.
 *
 * What changes anything works only on the sandbox folder, under HKCU\Software\NuvFuzz (the
 * emulated device's registry lies there too) and on the emulated device's files. Nothing starts a
 * program but the rig's own process_child; the shell is otherwise given only files in a folder
 * that does not exist; mail only ever asks whether Simple MAPI is there (flag 2).
 */
final class NativesFuzz {
    /** The registry key of the run's own (nuv.fuzz.key, so that runs at once keep apart). */
    static final String KEY = System.getProperty("nuv.fuzz.key", "Software\\NuvFuzz");
    /** Part of every leaf name a write is given: a file made outside the sandbox is found by it. */
    static final String MARK = "nuvfz";
    static final long CALL_LIMIT_MS = 10_000;

    static final Class<?>[] NONE = {};
    static final Class<?>[] STREAM = {IOException.class, IndexOutOfBoundsException.class,
        NullPointerException.class};
    static final Class<?>[] SERIAL = STREAM;
    static final Class<?>[] IO = {IOException.class};
    static final Class<?>[] ARRAY = {IndexOutOfBoundsException.class, NullPointerException.class};
    static final Class<?>[] NPE = {NullPointerException.class};
    static final Class<?>[] INDEX = {IndexOutOfBoundsException.class};
    static final Class<?>[] RAPI = {RapiException.class};
    static final Class<?>[] PROCESS = {IllegalThreadStateException.class};

    final long seed;
    final Path sandbox;
    final String sandboxWin;
    final String absentWin;
    final String child;
    final PtyPort pty;
    /** A second pty: create may give it any settings; it is written to but never read. */
    final PtyPort wild;
    final List<SerialPort> wildPorts = new ArrayList<>();
    final PrintStream out;
    final boolean printCalls;

    /** Every handle a native handed out, living or not. */
    final List<Integer> handles = new ArrayList<>();
    /** Ports whose handle names a closed port. */
    final List<SerialPort> closedPorts = new ArrayList<>();
    /** Handles of the processes and ports made: any other handle names none of them. */
    final Set<Integer> processes = new HashSet<>();
    final Set<Integer> ports = new HashSet<>();
    int liveStream;
    int lives;
    SerialPort livePort;
    boolean connected;
    long index;
    /** The call being made and since when, for the watchdog. */
    volatile String current = "";
    volatile long since;
    long made;
    /** Per native: calls made and nanoseconds spent. */
    final java.util.Map<String, long[]> time = new java.util.TreeMap<>();

    NativesFuzz(long seed, Path sandbox, String child, PtyPort pty, PtyPort wild, PrintStream out, boolean printCalls) {
        this.seed = seed;
        this.sandbox = sandbox;
        this.sandboxWin = windowsPath(sandbox);
        this.absentWin = sandboxWin + "-absent";
        this.child = child;
        this.pty = pty;
        this.wild = wild;
        this.out = out;
        this.printCalls = printCalls;
    }

    static String windowsPath(Path p) {
        return "Z:" + p.toAbsolutePath().toString().replace('/', '\\');
    }

    /** A failure the fuzzer found: the message names the call and how to make it again. */
    static final class Found extends AssertionError {
        Found(String message, Throwable cause) {
            super(message, cause);
        }
    }

    // ---- the calls ------------------------------------------------------------------------

    interface Native<T> {
        T run() throws Throwable;
    }

    interface Step {
        void run(Call c) throws Throwable;
    }

    static final class Op {
        final String name;
        final int weight;
        final Step step;

        Op(String name, int weight, Step step) {
            this.name = name;
            this.weight = weight;
            this.step = step;
        }
    }

    /** One index's calls: its random source, the text of its arguments. */
    final class Call {
        final SplittableRandom r;
        final long at;
        int sub;
        final StringBuilder args = new StringBuilder();

        Call(long at, SplittableRandom r) {
            this.at = at;
            this.r = r;
        }

        <T> T arg(T v) {
            if (args.length() > 0)
                args.append(", ");
            args.append(show(v));
            return v;
        }

        int i() {
            return arg(anInt(r));
        }

        long l() {
            return arg(aLong(r));
        }

        boolean z() {
            return arg(r.nextBoolean());
        }

        String text() {
            return arg(aText(r));
        }

        byte[] bytes() {
            return arg(someBytes(r));
        }

        int handle() {
            return arg(aHandle(r));
        }

        /** Makes one native call with the arguments gathered so far. */
        <T> T call(String name, Class<?>[] allowed, Native<T> n) {
            String what = "#" + at + (sub > 0 ? "." + sub : "") + " " + name + "(" + args + ")";
            sub++;
            args.setLength(0);
            if (printCalls)
                out.println("fuzz " + what);
            current = what;
            long start = System.nanoTime();
            since = start;
            made++;
            try {
                return n.run();
            } catch (BridgeError e) {
                throw new Found("the DLL's host failed in " + what + ": " + e.getMessage(), e);
            } catch (Throwable t) {
                for (Class<?> a : allowed) {
                    if (a.isInstance(t)) {
                        if (printCalls)
                            out.println("fuzz   threw " + t);
                        return null;
                    }
                }
                throw new Found(what + " threw " + t + ", which its contract does not allow", t);
            } finally {
                current = "";
                long[] t = time.computeIfAbsent(name, k -> new long[2]);
                t[0]++;
                t[1] += System.nanoTime() - start;
            }
        }

        void check(boolean ok, String what) {
            if (!ok)
                throw new Found("#" + at + ": " + what, null);
        }
    }

    // ---- generated values ----------------------------------------------------------------

    static final java.util.regex.Pattern VOLUME_TEXT = java.util.regex.Pattern.compile(
            "(name=[^|]*\\|filesystem=[^|]*(\\|total-bytes=-?\\d+\\|free-bytes=-?\\d+)?|total-bytes=-?\\d+\\|free-bytes=-?\\d+)?", java.util.regex.Pattern.DOTALL);

    static final String[] NAMES = {"CON", "NUL", "PRN", "AUX", "COM1", "COM9", "LPT1", "CONIN$", "CONOUT$",
        "\\\\.\\x", "\\\\.\\COM1", "\\\\.\\NUL", "\\\\.\\PhysicalDrive0", "\\\\?\\C:\\", "\\\\?\\", "\\\\.\\",
        "C:", "C:\\", "Z:\\", "C:\\windows", "\\", "/", ".", "..", "\\\\server\\share\\x", "*", "?", "*.*",
        "a*b?c", "C:\\*", "Z:\\tmp\\*", "nul:", "COM1:", "\\\\.\\COM255", "C:\\windows\\system32\\..\\win.ini"};

    static String aText(SplittableRandom r) {
        switch (r.nextInt(14)) {
        case 0:
            return null;
        case 1:
            return "";
        case 2:
            return NAMES[r.nextInt(NAMES.length)];
        case 3:
            // Past the 32,767 characters of a system string now and then.
            return longText(r, r.nextInt(50) == 0 ? 32760 + r.nextInt(20) : 300 + r.nextInt(1200));
        case 4:
            return "a\uD800b";
        case 5:
            return "\uDC00" + ascii(r, 3);
        case 6:
            return ascii(r, 2) + "\u0000" + ascii(r, 2);
        case 7:
            return "\uD83D\uDE00" + ascii(r, 4);
        case 8:
            return String.valueOf((char) r.nextInt(0x10000));
        default:
            return longText(r, r.nextInt(24));
        }
    }

    static String ascii(SplittableRandom r, int n) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < n; i++)
            b.append((char) ('a' + r.nextInt(26)));
        return b.toString();
    }

    static final String SPECIAL = "\\/:*?\"<>|%=.- \u0000\u00e9\u20ac\uD800\uDC00\uFFFF\uFEFF\t\r\n";

    static String longText(SplittableRandom r, int n) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < n; i++) {
            int k = r.nextInt(10);
            if (k < 6)
                b.append((char) ('a' + r.nextInt(26)));
            else if (k < 9)
                b.append(SPECIAL.charAt(r.nextInt(SPECIAL.length())));
            else
                b.append((char) r.nextInt(0x10000));
        }
        return b.toString();
    }

    static final int[] INTS = {0, 1, -1, 2, 3, -2, Integer.MIN_VALUE, Integer.MAX_VALUE, Integer.MIN_VALUE + 1,
        Integer.MAX_VALUE - 1, 0xF000, 0x40000, 0xFFFF, 0x10000, 255, 256, 260, 1 << 24, 0x80000002};

    static int anInt(SplittableRandom r) {
        switch (r.nextInt(4)) {
        case 0:
            return INTS[r.nextInt(INTS.length)];
        case 1:
            return r.nextInt();
        default:
            return r.nextInt(-4, 40);
        }
    }

    static final long[] LONGS = {0, 1, -1, Long.MIN_VALUE, Long.MAX_VALUE, Integer.MIN_VALUE, Integer.MAX_VALUE,
        0xFFFFFFFFL, 1L << 32, (1L << 32) + 1, 1L << 40, -(1L << 32), 1L << 62};

    static long aLong(SplittableRandom r) {
        switch (r.nextInt(4)) {
        case 0:
            return LONGS[r.nextInt(LONGS.length)];
        case 1:
            return r.nextLong();
        default:
            return r.nextInt(-4, 5000);
        }
    }

    static byte[] someBytes(SplittableRandom r) {
        switch (r.nextInt(6)) {
        case 0:
            return null;
        case 1:
            return new byte[0];
        case 2: {
            byte[] b = new byte[70000 + r.nextInt(1000)];
            r.nextBytes(b);
            return b;
        }
        default: {
            byte[] b = new byte[r.nextInt(64)];
            r.nextBytes(b);
            return b;
        }
        }
    }

    int aHandle(SplittableRandom r) {
        int k = r.nextInt(10);
        if (k < 6 && !handles.isEmpty()) {
            int h = handles.get(r.nextInt(handles.size()));
            return k == 0 ? h + 1 : h;
        }
        if (k < 8)
            return INTS[r.nextInt(INTS.length)];
        return r.nextInt(k == 8 ? 1000 : Integer.MAX_VALUE);
    }

    /** A path to read or ask about: anything. */
    String readPath(Call c) {
        SplittableRandom r = c.r;
        switch (r.nextInt(4)) {
        case 0:
            return c.arg(sandboxWin + "\\" + existing(r));
        case 1:
            return c.arg(sandboxWin + "\\" + aTail(r));
        default:
            return c.text();
        }
    }

    /** A path something may be changed on: in the sandbox, never climbing out of it. */
    String writePath(Call c) {
        SplittableRandom r = c.r;
        return c.arg(sandboxWin + "\\" + (r.nextInt(3) == 0 ? existing(r) : aTail(r)));
    }

    static final String[] EXISTING = {MARK + "-a.txt", MARK + "-ro.txt", MARK + "-dir", MARK + "-dir\\" + MARK
        + "-b.txt"};

    static String existing(SplittableRandom r) {
        return EXISTING[r.nextInt(EXISTING.length)];
    }

    /** A leaf (maybe under folders of its own) carrying the mark, with no ".." in it. */
    static String aTail(SplittableRandom r) {
        String t = aText(r);
        t = t == null ? "" : t.replace("..", "_");
        // A drive or device prefix after the sandbox's own path is only text, but a leading
        // separator would make "\\" and "\\?\" forms of the whole.
        while (t.startsWith("\\") || t.startsWith("/"))
            t = t.substring(1);
        return MARK + t;
    }

    static String hex(byte[] b, int n) {
        StringBuilder t = new StringBuilder();
        for (int i = 0; i < Math.min(n, b.length); i++)
            t.append(String.format("%02x", b[i] & 0xff));
        return t.toString();
    }

    static String show(Object v) {
        if (v == null)
            return "null";
        if (v instanceof String) {
            String s = (String) v;
            StringBuilder b = new StringBuilder("\"");
            for (int i = 0; i < Math.min(s.length(), 48); i++) {
                char ch = s.charAt(i);
                if (ch >= 0x20 && ch < 0x7f && ch != '"')
                    b.append(ch);
                else
                    b.append(String.format("\\u%04x", (int) ch));
            }
            b.append('"');
            if (s.length() > 48)
                b.append("+").append(s.length() - 48);
            return b.toString();
        }
        if (v instanceof byte[])
            return "byte[" + ((byte[]) v).length + "]";
        if (v instanceof Object[])
            return "Object[" + ((Object[]) v).length + "]";
        return String.valueOf(v);
    }

    // ---- fixtures -------------------------------------------------------------------------

    /** Text objects for the device natives, which take a path by its toString. */
    static final class DevicePath {
        final String text;

        DevicePath(String text) {
            this.text = text;
        }

        @Override
        public String toString() {
            return text;
        }
    }

    void prepare() throws IOException {
        Files.createDirectories(sandbox.resolve(MARK + "-dir"));
        for (String e : EXISTING) {
            Path p = sandbox.resolve(e.replace('\\', '/'));
            if (!e.endsWith("-dir") && !Files.exists(p))
                Files.write(p, new byte[] {1, 2, 3});
        }
    }

    /** Fresh objects for the calls to come: every 1000 calls, and before a replay. */
    void refresh(Call c) {
        liveDevice(c);
        if (connected) {
            for (String mode : new String[] {"r", "w"}) {
                String path = "\\" + MARK + "-" + mode + (c.at % 7) + ".bin";
                c.arg(path);
                c.arg(mode);
                Integer h = c.call("RapiFile.fileStream", RAPI, () -> RapiFile.fileStream(new DevicePath(path), mode));
                keep(h == null ? 0 : h);
            }
        }
        livePort(c);
        if (c.at % 5000 == 0) {
            int code = c.r.nextInt(-3, 300);
            int delay = c.r.nextInt(100);
            c.arg(child);
            c.arg(code + " " + delay);
            Integer h = c.call("Registry.nativeWindowsShellExecute", IO,
                    () -> Registry.nativeWindowsShellExecute(child, null, code + " " + delay, null));
            c.check(h != null && h != 0, "the rig's child was not started");
            keep(h);
            processes.add(h);
        }
    }

    /** The device connected and its live stream open, as far as they can be. */
    void liveDevice(Call c) {
        if (!connected) {
            c.arg(5000);
            c.call("Rapi.connect", RAPI, () -> {
                Rapi.connect(5000);
                connected = true;
                return null;
            });
        }
        if (connected) {
            if (liveStream == 0) {
                // A new file each time: a stream closed while the session was down keeps the
                // emulated device's handle, and the sharing of its file, for good.
                String path = "\\" + MARK + "-live" + (lives++) + ".bin";
                c.arg(path);
                c.arg("rw");
                Integer h = c.call("RapiFile.fileStream", RAPI, () -> RapiFile.fileStream(new DevicePath(path), "rw"));
                liveStream = h == null ? 0 : h;
                keep(liveStream);
            }
        }
    }

    /** The pty's port open. */
    void livePort(Call c) {
        if (pty != null && livePort == null) {
            SerialPort p = new SerialPort();
            c.arg(pty.name());
            c.call("SerialPort.create", SERIAL, () -> {
                p.create(pty.name(), 9600, 8, 0, 1, -1, true);
                return null;
            });
            if (p.nativeObject != 0) {
                livePort = p;
                keep(p.nativeObject);
                ports.add(p.nativeObject);
            }
        }
    }

    void keep(int h) {
        if (h == 0)
            return;
        handles.add(h);
        if (handles.size() > 64)
            handles.remove(0);
    }

    // ---- the natives ----------------------------------------------------------------------

    final List<Op> ops = new ArrayList<>();
    int totalWeight;

    /** Only the natives whose names match (nuv.fuzz.ops), for a closer look at a few. */
    static final java.util.regex.Pattern ONLY_OPS = java.util.regex.Pattern.compile(System.getProperty("nuv.fuzz.ops", ".*"));

    void op(String name, int weight, Step step) {
        if (!ONLY_OPS.matcher(name).find())
            return;
        ops.add(new Op(name, weight, step));
        totalWeight += weight;
    }

    static final File FILE = new File("fuzz");

    /** A registry key to read: any root, any path; created only in the fuzzer's own key. */
    RegistryKey readKey(Call c) {
        SplittableRandom r = c.r;
        int root = r.nextInt(4) == 0 ? anInt(r) : r.nextInt(0, 8);
        String path;
        switch (r.nextInt(4)) {
        case 0:
            path = KEY + "\\" + aText(r);
            break;
        case 1:
            path = NAMES[r.nextInt(NAMES.length)];
            break;
        case 2:
            path = "Software";
            break;
        default:
            path = aText(r);
        }
        boolean remote = r.nextInt(3) == 0;
        boolean create = root == 2 && path != null && path.startsWith(KEY + "\\") && r.nextBoolean();
        c.arg("key " + root + (remote ? " remote " : " ") + show(path) + (create ? " create" : ""));
        return new RegistryKey(root, path, r.nextBoolean(), create, remote);
    }

    /** A key to change: the fuzzer's own, on the desktop or the device. */
    RegistryKey writeKey(Call c) {
        SplittableRandom r = c.r;
        String path = KEY;
        int parts = r.nextInt(3);
        for (int i = 0; i < parts; i++)
            path += "\\" + (r.nextInt(3) == 0 ? ascii(r, 1) : aTail(r));
        boolean remote = r.nextInt(3) == 0;
        // The device's registry lives inside the fuzzer's key, whatever its root.
        int root = remote && r.nextInt(4) == 0 ? r.nextInt(0, 6) : 2;
        boolean create = r.nextBoolean();
        c.arg("key " + root + (remote ? " remote " : " ") + show(path) + (create ? " create" : ""));
        return new RegistryKey(root, path, r.nextBoolean(), create, remote);
    }

    static final int READ = 0, WRITE = 1, ANY = 2;

    /** A receiver: the live port only for ANY, the wild ports not for READ. */
    SerialPort somePort(Call c, int use) {
        boolean reading = use == READ;
        SplittableRandom r = c.r;
        int k = r.nextInt(5);
        if (k == 0 && !closedPorts.isEmpty()) {
            SerialPort p = closedPorts.get(r.nextInt(closedPorts.size()));
            c.arg("closed port " + p.nativeObject);
            return p;
        }
        if (k == 1 && livePort != null && use == ANY) {
            c.arg("live port " + livePort.nativeObject);
            return livePort;
        }
        if (k == 2 && !wildPorts.isEmpty() && !reading) {
            SerialPort p = wildPorts.get(r.nextInt(wildPorts.size()));
            c.arg("wild port " + p.nativeObject);
            return p;
        }
        SerialPort p = new SerialPort();
        int h = aHandle(r);
        // A read on the live port waits for bytes that only its round trip sends, and one on a
        // wild port for bytes that never come.
        if (use != ANY && livePort != null && h == livePort.nativeObject || reading && isWild(h))
            h = 0;
        p.nativeObject = h;
        c.arg("port " + h);
        return p;
    }

    boolean isWild(int h) {
        for (SerialPort p : wildPorts) {
            if (p.nativeObject == h)
                return true;
        }
        return false;
    }

    String portName(Call c) {
        SplittableRandom r = c.r;
        String n;
        switch (r.nextInt(5)) {
        case 4:
            n = wild == null ? "COM0" : wild.name();
            break;
        case 0:
            n = "COM" + r.nextInt(0, 10) + (r.nextBoolean() ? ":" : "");
            break;
        case 1:
            n = "\\\\.\\COM" + anInt(r);
            break;
        default:
            n = aText(r);
        }
        // The live port is the round trip's; a second open would reconfigure its tty.
        if (pty != null && n != null && (n.equalsIgnoreCase(pty.name()) || n.equalsIgnoreCase("\\\\.\\COM" + pty.number)))
            n = "COM0";
        return c.arg(n);
    }

    Vector<Object> aList(Call c, boolean paths) {
        SplittableRandom r = c.r;
        int k = r.nextInt(6);
        if (k == 0) {
            c.arg(null);
            return null;
        }
        Vector<Object> v = new Vector<>();
        int n = r.nextInt(k == 1 ? 12 : 5);
        for (int i = 0; i < n; i++) {
            int e = r.nextInt(6);
            if (!paths || e == 0)
                v.add(e == 1 ? null : e == 2 ? Integer.valueOf(i) : e == 3 ? "x" : new Object());
            else
                v.add(e == 1 ? null : e == 2 ? "\\" + MARK + "-live.bin" : aText(r));
        }
        c.arg("list[" + n + "]");
        return v;
    }

    String[] strings(Call c) {
        SplittableRandom r = c.r;
        if (r.nextInt(5) == 0) {
            c.arg(null);
            return null;
        }
        String[] a = new String[r.nextInt(7)];
        for (int i = 0; i < a.length; i++)
            a[i] = i % 2 == 0 ? aText(r) : writePathText(r);
        c.arg(a);
        return a;
    }

    String writePathText(SplittableRandom r) {
        return sandboxWin + "\\" + aTail(r);
    }

    String devicePath(Call c) {
        SplittableRandom r = c.r;
        switch (r.nextInt(5)) {
        case 0:
            return c.arg("\\" + MARK + "-live.bin");
        case 1:
            return c.arg("\\" + aTail(r));
        case 2:
            return c.arg("\\" + MARK + "-d\\" + aTail(r));
        default:
            return c.text();
        }
    }

    void defineOps() {
        // nuv.io.File: none throws.
        op("File.getVolumes", 1, c -> c.call("File.getVolumes", NONE, FILE::getVolumes));
        op("File.getVolumeProperties", 4, c -> {
            String p = readPath(c);
            String t = c.call("File.getVolumeProperties", NONE, () -> FILE.getVolumeProperties(p));
            c.check(t != null && VOLUME_TEXT.matcher(t).matches(), "volume properties " + show(t));
        });
        op("File.getVolumeFlags", 4, c -> {
            String p = readPath(c);
            int f = c.call("File.getVolumeFlags", NONE, () -> FILE.getVolumeFlags(p));
            c.check((f & ~0x1F) == 0, "volume flags " + Integer.toHexString(f));
        });
        op("File.getSupportedPermissionsAndFlags", 4, c -> {
            int got = c.call("File.getSupportedPermissionsAndFlags", NONE, FILE::getSupportedPermissionsAndFlags);
            c.check(got == 0xF000, "getSupportedPermissionsAndFlags gave " + Integer.toHexString(got));
        });
        op("File.isSymbolicLink", 6, c -> {
            String p = readPath(c);
            boolean b = c.call("File.isSymbolicLink", NONE, () -> FILE.isSymbolicLink(p));
            c.check(!b, "isSymbolicLink answered true");
        });
        op("File.getSetPermissionsAndFlags", 16, c -> {
            boolean get = c.r.nextInt(3) != 0;
            String p = get ? readPath(c) : writePath(c);
            c.arg(get);
            int flags = c.i();
            int clear = c.i();
            int got = c.call("File.getSetPermissionsAndFlags", NONE, () -> FILE.getSetPermissionsAndFlags(p, get, flags, clear));
            // Only bits asked for, of those this platform has; the Users grant alone when asked.
            boolean grant = !get && (flags & 0x40000) != 0;
            int asked = get ? flags : flags | clear;
            c.check(grant ? got == 0 || got == 0x40000 : (got & ~(asked & 0xF000)) == 0,
                    "permissions and flags " + Integer.toHexString(got));
        });
        op("File.getLinkTarget", 4, c -> {
            String p = readPath(c);
            c.check(c.call("File.getLinkTarget", NONE, () -> FILE.getLinkTarget(p)) == null, "a link target");
        });
        op("File.getOwnerOrGroup", 4, c -> {
            String p = readPath(c);
            boolean g = c.z();
            c.check(c.call("File.getOwnerOrGroup", NONE, () -> FILE.getOwnerOrGroup(p, g)) == null, "an owner");
        });
        op("File.chown", 4, c -> {
            String p = writePath(c);
            String o = c.text();
            String g = c.text();
            c.check(!c.call("File.chown", NONE, () -> FILE.chown(p, o, g)), "chown answered true");
        });
        op("File.createSymbolicLink", 4, c -> {
            String p = writePath(c);
            String t = c.text();
            c.check(!c.call("File.createSymbolicLink", NONE, () -> FILE.createSymbolicLink(p, t)), "a link made");
        });

        // NativeStream, on handles of every kind.
        op("NativeStream.streamOperation", 70, c -> {
            SplittableRandom r = c.r;
            int h = r.nextInt(4) == 0 && liveStream != 0 ? c.arg(liveStream) : c.handle();
            int op = r.nextInt(5) == 0 ? c.i() : c.arg(new int[] {-1, 0, 1, 10, 11, 20, 21, 22, 23, 5, 24, -2}[r.nextInt(12)]);
            byte[] data = c.bytes();
            int offset = r.nextBoolean() ? c.arg(0) : c.i();
            long value = r.nextInt(3) == 0 && data != null ? c.arg((long) data.length - Math.max(0, offset)) : c.l();
            if ((op == 23 || op == 21) && value > (1L << 30) && value < (1L << 44)) {
                // A sparse file of terabytes makes a later read of 2 GiB into nothing (a null
                // array) read for minutes; the extremes, which fail, stay.
                value = value & 0x3FFFFFFFL;
            }
            long v = value;
            boolean known = op == -1 || op == 1 || op == 10 || op == 11 || (op >= 20 && op <= 23);
            // Skip and the codes without an operation never throw; the latter give 0.
            Long got = c.call("NativeStream.streamOperation", known ? STREAM : NONE,
                    () -> NativeStream.streamOperation(h, op, data, offset, v));
            c.check(known || op == 0 || got == 0, "op " + op + " gave " + got);
            if (op == -1 && h == liveStream)
                liveStream = 0;
        });

        op("RegistryProcess.processOp", 40, c -> {
            int h = c.handle();
            int op = c.r.nextInt(4) == 0 ? c.i() : c.arg(c.r.nextInt(-1, 3));
            boolean process = processes.contains(h);
            Integer got = c.call("RegistryProcess.processOp", op == 2 && process ? PROCESS : NONE,
                    () -> RegistryProcess.processOp(h, op));
            // A handle that names no process does nothing and gives 0, as does an unknown code.
            c.check(process && op >= -1 && op <= 2 || got == 0, "op " + op + " gave " + got);
            if (op == -1)
                processes.remove(h);
        });

        // RegistryKey: reads anywhere, writes in the fuzzer's own key.
        op("RegistryKey.checkValid", 1, c -> {
            RegistryKey k = readKey(c);
            c.call("RegistryKey.checkValid", NONE, k::checkValid);
        });
        op("RegistryKey.getValueCount", 1, c -> {
            RegistryKey k = readKey(c);
            c.call("RegistryKey.getValueCount", NONE, k::getValueCount);
        });
        op("RegistryKey.getSubKeyCount", 1, c -> {
            RegistryKey k = readKey(c);
            c.call("RegistryKey.getSubKeyCount", NONE, k::getSubKeyCount);
        });
        op("RegistryKey.getSubKey", 2, c -> {
            RegistryKey k = c.r.nextBoolean() ? readKey(c) : writeKey(c);
            int i = c.i();
            c.call("RegistryKey.getSubKey", INDEX, () -> k.getSubKey(i));
        });
        op("RegistryKey.getSubKeys", 1, c -> {
            RegistryKey k = c.r.nextBoolean() ? readKey(c) : writeKey(c);
            int o = c.r.nextBoolean() ? c.arg(c.r.nextInt(32)) : c.i();
            Object a = c.call("RegistryKey.getSubKeys", NONE, () -> k.getSubKeys(o));
            Class<?> want = (o & 16) != 0 ? long[].class : (o & 8) != 0 ? int[].class : String[].class;
            c.check(a == null || a.getClass() == want, "options " + o + " gave a " + (a == null ? "" : a.getClass().getSimpleName()));
        });
        op("RegistryKey.getIndexedValue", 2, c -> {
            RegistryKey k = c.r.nextBoolean() ? readKey(c) : writeKey(c);
            int i = c.i();
            Object v = valueObject(c);
            c.call("RegistryKey.getIndexedValue", INDEX, () -> k.getIndexedValue(i, v));
        });
        op("RegistryKey.getNamedValue", 2, c -> {
            RegistryKey k = c.r.nextBoolean() ? readKey(c) : writeKey(c);
            String n = c.text();
            Object v = valueObject(c);
            c.call("RegistryKey.getNamedValue", NONE, () -> k.getNamedValue(n, v));
        });
        op("RegistryKey.setAStringValue", 1, c -> {
            RegistryKey k = writeKey(c);
            String n = c.text();
            String v = c.text();
            boolean e = c.z();
            c.call("RegistryKey.setAStringValue", NONE, () -> k.setAStringValue(n, v, e));
        });
        op("RegistryKey.setABinaryValue", 1, c -> {
            RegistryKey k = writeKey(c);
            String n = c.text();
            byte[] b = c.bytes();
            c.call("RegistryKey.setABinaryValue", NONE, () -> k.setABinaryValue(n, b));
        });
        op("RegistryKey.setAnIntValue", 1, c -> {
            RegistryKey k = writeKey(c);
            String n = c.text();
            int v = c.i();
            c.call("RegistryKey.setAnIntValue", NONE, () -> k.setAnIntValue(n, v));
        });
        op("RegistryKey.deleteAValue", 1, c -> {
            RegistryKey k = writeKey(c);
            String n = c.text();
            c.call("RegistryKey.deleteAValue", NONE, () -> k.deleteAValue(n));
        });
        op("RegistryKey.deleteAKey", 1, c -> {
            RegistryKey k = writeKey(c);
            c.call("RegistryKey.deleteAKey", NONE, () -> k.deleteAKey());
        });
        op("RegistryKey.finalize", 6, c -> {
            RegistryKey k = readKey(c);
            c.call("RegistryKey.finalize", NONE, () -> {
                finalizeKey(k);
                return null;
            });
        });
        op("registry round trip", 4, this::registryRoundTrip);

        // SerialPort: bogus names, closed ports, handles of other kinds; the live port only
        // through its round trip for reads.
        op("SerialPort.getMaxPortNumber", 6, c -> c.check(c.call("SerialPort.getMaxPortNumber", NONE, SerialPort::getMaxPortNumber) == 9, "not 9"));
        op("SerialPort.portNumberToName", 8, c -> {
            int n = c.i();
            c.call("SerialPort.portNumberToName", NONE, () -> SerialPort.portNumberToName(n));
        });
        op("SerialPort.canOpen", 4, c -> {
            String n = portName(c);
            c.call("SerialPort.canOpen", NPE, () -> SerialPort.canOpen(n));
        });
        op("SerialPort.getAvailablePorts", 1, c -> c.call("SerialPort.getAvailablePorts", NONE, SerialPort::getAvailablePorts));
        op("SerialPort.create", 4, c -> {
            SerialPort p = new SerialPort();
            p.nativeObject = c.r.nextInt(3) == 0 ? aHandle(c.r) : 0;
            if (livePort != null && p.nativeObject == livePort.nativeObject)
                p.nativeObject = 0;
            String n = portName(c);
            int baud = c.i(), bits = c.i(), parity = c.i(), stop = c.i(), flow = c.i();
            boolean purge = c.z();
            c.call("SerialPort.create", SERIAL, () -> {
                p.create(n, baud, bits, parity, stop, flow, purge);
                return null;
            });
            if (p.nativeObject != 0 && wild != null && n.equals(wild.name())) {
                // The wild pty with whatever settings took: written to, never read, the
                // oldest of them closed.
                keep(p.nativeObject);
                ports.add(p.nativeObject);
                wildPorts.add(p);
                wild.drain();
                if (wildPorts.size() > 3) {
                    SerialPort old = wildPorts.remove(0);
                    c.call("SerialPort.nativeClose", SERIAL, () -> {
                        old.nativeClose();
                        return null;
                    });
                    closedPorts.add(old);
                }
            } else if (p.nativeObject != 0) {
                // A port of the machine opened: closed at once, so no read waits on it.
                c.call("SerialPort.nativeClose", SERIAL, () -> {
                    p.nativeClose();
                    return null;
                });
                keep(p.nativeObject);
                ports.add(p.nativeObject);
                closedPorts.add(p);
            }
        });
        op("SerialPort.setFlowControl", 6, c -> {
            SerialPort p = somePort(c, WRITE);
            int f = c.i();
            boolean port = ports.contains(p.nativeObject);
            Boolean got = c.call("SerialPort.setFlowControl", port ? SERIAL : NONE, () -> p.setFlowControl(f));
            c.check(port || !got, "setFlowControl without a port answered true");
        });
        op("SerialPort.purge", 6, c -> {
            SerialPort p = somePort(c, ANY);
            int f = c.i();
            c.call("SerialPort.purge", ports.contains(p.nativeObject) ? SERIAL : NONE, () -> {
                p.purge(f);
                return null;
            });
        });
        op("SerialPort.readByte", 6, c -> {
            SerialPort p = somePort(c, READ);
            boolean port = ports.contains(p.nativeObject);
            Integer got = c.call("SerialPort.readByte", port ? SERIAL : NONE, p::readByte);
            c.check(port || got == -1, "readByte without a port gave " + got);
        });
        op("SerialPort.readBytes", 8, c -> {
            SerialPort p = somePort(c, READ);
            byte[] b = c.bytes();
            int o = c.i(), n = c.i();
            boolean port = ports.contains(p.nativeObject);
            Integer got = c.call("SerialPort.readBytes", port ? SERIAL : ARRAY, () -> p.readBytes(b, o, n));
            c.check(port || got == null || got == -1, "readBytes without a port gave " + got);
        });
        op("SerialPort.writeByte", 6, c -> {
            SerialPort p = somePort(c, WRITE);
            int v = c.i();
            c.call("SerialPort.writeByte", SERIAL, () -> {
                p.writeByte(v);
                return null;
            });
        });
        op("SerialPort.writeBytes", 8, c -> {
            SerialPort p = somePort(c, WRITE);
            byte[] b = c.bytes();
            int o = c.i(), n = c.i();
            c.call("SerialPort.writeBytes", SERIAL, () -> {
                p.writeBytes(b, o, n);
                return null;
            });
        });
        op("SerialPort.nativeClose", 4, c -> {
            SerialPort p = somePort(c, ANY);
            c.call("SerialPort.nativeClose", ports.contains(p.nativeObject) ? SERIAL : NONE, () -> {
                p.nativeClose();
                return null;
            });
            // Any object naming the live port closes it.
            if (livePort != null && p.nativeObject == livePort.nativeObject) {
                closedPorts.add(livePort);
                livePort = null;
            }
        });
        op("serial round trip", pty == null ? 0 : 5, this::serialRoundTrip);

        // The emulated device.
        op("Rapi.initLibrary", 4, c -> c.call("Rapi.initLibrary", NONE, Rapi::initLibrary));
        op("Rapi.connect", 2, c -> {
            int t = c.r.nextBoolean() ? c.arg(c.r.nextInt(-2, 3000)) : c.i();
            c.call("Rapi.connect", RAPI, () -> {
                Rapi.connect(t);
                connected = true;
                return null;
            });
        });
        op("Rapi.close", 2, c -> c.call("Rapi.close", RAPI, () -> {
            connected = false;
            Rapi.close();
            return null;
        }));
        op("Rapi.execute", 1, c -> {
            String p = c.r.nextBoolean() ? devicePath(c) : c.text();
            String a = c.text();
            c.call("Rapi.execute", RAPI, () -> {
                Rapi.execute(p, a);
                return null;
            });
        });
        op("Rapi.getFileSpecs", 1, c -> {
            Vector<Object> paths = aList(c, true);
            Vector<Object> specs = aList(c, false);
            c.call("Rapi.getFileSpecs", NONE, () -> {
                Rapi.getFileSpecs(paths, specs);
                return null;
            });
        });
        op("Rapi.getRapiFileFlags", 4, c -> {
            String p = devicePath(c);
            Integer f = c.call("Rapi.getRapiFileFlags", RAPI, () -> Rapi.getRapiFileFlags(p));
            c.check(f == null || (f & ~0xF) == 0, "device file flags " + f);
        });
        op("Rapi.listAllFiles", 4, c -> {
            String d = devicePath(c);
            String m = c.text();
            Vector<Object> list = aList(c, false);
            boolean f = c.z(), dirs = c.z(), h = c.z();
            c.call("Rapi.listAllFiles", NONE, () -> Rapi.listAllFiles(d, m, list, f, dirs, h));
        });
        op("Rapi.nativeCreateShortcut", 1, c -> {
            String t = c.text();
            String a = c.text();
            String s = devicePath(c);
            c.call("Rapi.nativeCreateShortcut", RAPI, () -> {
                Rapi.nativeCreateShortcut(t, a, s);
                return null;
            });
        });
        op("Rapi.nativeGetSpecialFolder", 4, c -> {
            int f = c.i();
            c.call("Rapi.nativeGetSpecialFolder", RAPI, () -> Rapi.nativeGetSpecialFolder(f));
        });
        op("Rapi.nativeGetSystemInfo", 1, c -> {
            Object info = c.r.nextInt(3) == 0 ? c.arg(c.r.nextBoolean() ? null : "not a record") : new DeviceInfo();
            c.call("Rapi.nativeGetSystemInfo", RAPI, () -> {
                Rapi.nativeGetSystemInfo(info);
                return null;
            });
        });
        op("RapiFile.fileStream", 4, c -> {
            SplittableRandom r = c.r;
            Object f = r.nextInt(6) == 0 ? c.arg(null) : new DevicePath(devicePath(c));
            String m = r.nextBoolean() ? c.arg(new String[] {"r", "rw", "w"}[r.nextInt(3)]) : c.text();
            Integer h = c.call("RapiFile.fileStream", RAPI, () -> RapiFile.fileStream(f, m));
            keep(h == null ? 0 : h);
        });
        op("RapiFile.fileLongOp", 4, c -> {
            SplittableRandom r = c.r;
            Object f = r.nextInt(6) == 0 ? c.arg(null) : new DevicePath(devicePath(c));
            int code = r.nextInt(3) == 0 ? c.i() : c.arg(new int[] {4, 5, 6, 9, 16}[r.nextInt(5)]);
            long v = c.l();
            String second = r.nextBoolean() ? devicePath(c) : c.text();
            int got = c.call("RapiFile.fileLongOp", NONE, () -> RapiFile.fileLongOp(f, code, v, second));
            boolean known = code == 4 || code == 5 || code == 6 || code == 9 || code == 16;
            c.check(known ? got == 0 || got == 1 : got == 0, "code " + code + " gave " + got);
        });
        op("device round trip", 4, this::deviceRoundTrip);
        op("RemoteServer.startMobileRemoteServer", 1, c -> {
            String a = c.text();
            String p = c.text();
            c.call("RemoteServer.startMobileRemoteServer", IO, () -> {
                int got = RemoteServer.startMobileRemoteServer(a, p);
                connected = true;
                return got;
            });
        });

        // Desktop services.
        op("Vm.testDll", 6, c -> c.call("Vm.testDll", NONE, Vm::testDll));
        op("Registry.initializeNative", 6, c -> c.call("Registry.initializeNative", NONE, Registry::initializeNative));
        op("Registry.nativeGetPlatform", 6, c -> c.call("Registry.nativeGetPlatform", NONE, Registry::nativeGetPlatform));
        op("Registry.nativeProgramHasAdminRights", 4,
                c -> c.call("Registry.nativeProgramHasAdminRights", NONE, Registry::nativeProgramHasAdminRights));
        op("Registry.nativeGetSpecialFolder", 6, c -> {
            int f = c.r.nextBoolean() ? c.arg(new int[] {2, 11, 16, 22, 3, 0}[c.r.nextInt(6)] | (c.r.nextBoolean() ? 0x80000000 : 0)) : c.i();
            String t = c.call("Registry.nativeGetSpecialFolder", NONE, () -> Registry.nativeGetSpecialFolder(f));
            int n = f & 0x7FFFFFFF;
            c.check(n == 2 || n == 11 || n == 16 || n == 22 || t == null, "folder " + f + " gave " + show(t));
        });
        op("Registry.nativeWindowsShellExecute", 1, c -> {
            // Only files in a folder that does not exist: nothing can start or open.
            String file = c.arg(absentWin + "\\" + aTail(c.r));
            String verb = c.r.nextBoolean() ? c.arg(new String[] {null, "", "open", "runas", "print", "edit"}[c.r.nextInt(6)]) : c.text();
            String params = c.text();
            String dir = c.r.nextBoolean() ? c.arg(absentWin) : c.text();
            Integer h = c.call("Registry.nativeWindowsShellExecute", IO,
                    () -> Registry.nativeWindowsShellExecute(file, verb, params, dir));
            c.check(h == null || h == 0, "the shell started something for a file that is not there");
        });
        op("Registry.createShortcut", 1, c -> {
            String t = c.text();
            String a = c.text();
            String s = writePath(c);
            String o;
            switch (c.r.nextInt(4)) {
            case 0:
                o = c.arg("description=" + ascii(c.r, 3) + "|hotkey=" + aText(c.r) + "|workingdirectory=" + aText(c.r));
                break;
            case 1:
                o = c.arg("hotkey=" + new String[] {"CA-F5", "-F", "F", "sCaE-f99999999999", "x-", "F1a"}[c.r.nextInt(6)]);
                break;
            default:
                o = c.text();
            }
            int f = c.i();
            c.call("Registry.createShortcut", IO, () -> Registry.createShortcut(t, a, s, o, f));
        });
        op("Registry.nativeMapiSendMail", 1, c -> {
            String s = c.text();
            String[] to = strings(c);
            String[] at = strings(c);
            String b = c.text();
            // Bit 1: only ask whether Simple MAPI is there; nothing is sent or shown.
            int f = c.arg(c.i() | 2);
            c.call("Registry.nativeMapiSendMail", IO, () -> Registry.nativeMapiSendMail(s, to, at, b, f));
        });
        op("Windows.nativeWindowsFunc", 1, c -> {
            int code = c.r.nextBoolean() ? c.arg(c.r.nextInt(4)) : c.i();
            Object[] a = c.r.nextInt(4) == 0 ? null : new Object[] {c.r.nextBoolean() ? readPath(c) : c.arg(Integer.valueOf(3))};
            c.call("Windows.nativeWindowsFunc", NONE, () -> Windows.nativeWindowsFunc(code, a));
        });
        op("Locale.nativeGetString", 8, c -> {
            byte[] unused = c.bytes();
            String lang = c.r.nextBoolean() ? c.arg(new String[] {"en", "de", "fr", "EN", "xx"}[c.r.nextInt(5)]) : c.text();
            String country = c.r.nextBoolean() ? c.arg(new String[] {null, "USA", "DEU", "usa", ""}[c.r.nextInt(5)]) : c.text();
            int code = c.r.nextBoolean() ? c.arg(c.r.nextInt(-2, 26)) : c.i();
            int value = c.i();
            int more = c.i();
            String t = c.call("Locale.nativeGetString", NONE, () -> new Locale().nativeGetString(unused, lang, country, code, value, more));
            c.check(!(code == 0 || code == 14 || code == 15 || code == 19 || code > 23) || t == null,
                    "code " + code + " gave " + show(t));
        });
        op("NativeWindowSurface.clearSplashScreen", 4,
                c -> c.call("NativeWindowSurface.clearSplashScreen", NONE, NativeWindowSurface::clearSplashScreen));
        op("Font.loadSystemFont", 6, c -> {
            int w = c.r.nextBoolean() ? c.arg(c.r.nextInt(-1, 5)) : c.i();
            Font f = c.call("Font.loadSystemFont", NONE, () -> Font.loadSystemFont(w));
            c.check(w >= 1 && w <= 3 || f == null, "font " + w + " gave one");
        });
    }

    @SuppressWarnings("deprecation")
    static void finalizeKey(RegistryKey k) throws Throwable {
        java.lang.reflect.Method m = RegistryKey.class.getDeclaredMethod("finalize");
        m.setAccessible(true);
        try {
            m.invoke(k);
        } catch (java.lang.reflect.InvocationTargetException e) {
            throw e.getCause();
        }
    }

    /** A value object: the framework's, null, or one of a class without the fields. */
    Object valueObject(Call c) {
        switch (c.r.nextInt(5)) {
        case 0:
            return c.arg(null);
        case 1:
            return c.arg("a String");
        default:
            return new RegistryValue();
        }
    }

    // ---- round trips ---------------------------------------------------------------------

    void registryRoundTrip(Call c) {
        SplittableRandom r = c.r;
        boolean remote = r.nextInt(3) == 0 && connected;
        String path = KEY + "\\rt" + r.nextInt(4);
        c.arg("key 2" + (remote ? " remote " : " ") + show(path));
        RegistryKey k = new RegistryKey(2, path, true, true, remote);
        String name = c.text();
        int kind = r.nextInt(3);
        String text = kind == 0 ? aText(r) : null;
        byte[] bytes = kind == 1 ? someBytes(r) : null;
        int number = r.nextInt();
        boolean expanding = r.nextBoolean();
        boolean set;
        if (kind == 0) {
            c.arg(text);
            c.arg(expanding);
            set = c.call("RegistryKey.setAStringValue", NONE, () -> k.setAStringValue(name, text, expanding));
        } else if (kind == 1) {
            c.arg(bytes);
            set = c.call("RegistryKey.setABinaryValue", NONE, () -> k.setABinaryValue(name, bytes));
        } else {
            c.arg(number);
            set = c.call("RegistryKey.setAnIntValue", NONE, () -> k.setAnIntValue(name, number));
        }
        if (!set)
            return;
        RegistryValue v = new RegistryValue();
        c.arg(name);
        boolean got = c.call("RegistryKey.getNamedValue", NONE, () -> k.getNamedValue(name, v));
        c.check(got, "a value just written cannot be read: " + show(name));
        if (kind == 0) {
            String want = text == null ? "" : text;
            // A device string is UTF-16 up to its terminator: U+0000 ends it there.
            if (remote && want.indexOf('\u0000') >= 0)
                want = want.substring(0, want.indexOf('\u0000'));
            String back = expanding ? v.expanding : (String) v.value;
            c.check(want.equals(back), "the string " + show(want) + " came back as " + show(back));
        } else if (kind == 1) {
            byte[] want = bytes == null ? new byte[0] : bytes;
            c.check(v.value instanceof byte[] && Arrays.equals(want, (byte[]) v.value),
                    "binary " + show(want) + " came back as " + show(v.value));
        } else {
            c.check(v.intValue == number, "int " + number + " came back as " + v.intValue);
        }
    }

    void deviceRoundTrip(Call c) {
        SplittableRandom r = c.r;
        liveDevice(c);
        c.check(connected && liveStream != 0, "the device's live file cannot be opened");
        int h = liveStream;
        long[] places = {0, r.nextInt(100000), 0xFFFFFFF0L, (1L << 32) + r.nextInt(1000)};
        long at = places[r.nextInt(places.length)];
        byte[] data = new byte[1 + r.nextInt(r.nextInt(8) == 0 ? 70000 : 600)];
        r.nextBytes(data);
        int offset = r.nextInt(4) == 0 ? r.nextInt(data.length) : 0;
        int count = data.length - offset;
        Runnable seek = () -> {
            c.arg(h);
            c.arg(21);
            c.arg(at);
            c.call("NativeStream.streamOperation", NONE, () -> NativeStream.streamOperation(h, 21, null, 0, at));
        };
        seek.run();
        c.arg(h);
        c.arg(11);
        c.arg(data);
        c.arg(offset);
        c.arg((long) count);
        c.call("NativeStream.streamOperation", NONE, () -> NativeStream.streamOperation(h, 11, data, offset, count));
        seek.run();
        byte[] back = new byte[count];
        int have = 0;
        while (have < count) {
            int from = have;
            c.arg(h);
            c.arg(1);
            c.arg(back);
            c.arg(from);
            c.arg((long) (count - from));
            long n = c.call("NativeStream.streamOperation", NONE,
                    () -> NativeStream.streamOperation(h, 1, back, from, count - from));
            c.check(n > 0, "the device file ended after " + have + " of the " + count + " bytes written at " + at);
            have += (int) n;
        }
        c.check(Arrays.equals(Arrays.copyOfRange(data, offset, data.length), back),
                "bytes written to the device at " + at + " came back changed");
        if (at > (1L << 30)) {
            // Small again, for the reads of 2 GiB to come.
            c.arg(h);
            c.arg(23);
            c.arg(4096L);
            c.call("NativeStream.streamOperation", NONE, () -> NativeStream.streamOperation(h, 23, null, 0, 4096));
        }
    }

    void serialRoundTrip(Call c) throws Exception {
        SplittableRandom r = c.r;
        livePort(c);
        c.check(livePort != null, "the pty's port cannot be opened");
        SerialPort p = livePort;
        byte[] data = new byte[1 + r.nextInt(200)];
        r.nextBytes(data);
        if (r.nextBoolean()) {
            pty.drain();
            int offset = r.nextInt(data.length);
            int count = data.length - offset;
            c.arg(data);
            c.arg(offset);
            c.arg(count);
            c.call("SerialPort.writeBytes", NONE, () -> {
                p.writeBytes(data, offset, count);
                return null;
            });
            byte[] got = pty.receive(count, 5000);
            c.check(Arrays.equals(Arrays.copyOfRange(data, offset, data.length), got),
                    "the peer got " + got.length + " bytes of the " + count + " written, or changed ones");
            return;
        }
        c.arg(8);
        c.call("SerialPort.purge", NONE, () -> {
            p.purge(8);
            return null;
        });
        pty.send(data);
        byte[] back = new byte[data.length + r.nextInt(3)];
        int have = 0;
        while (have < data.length) {
            int from = have;
            if (r.nextInt(4) == 0) {
                Integer b = c.call("SerialPort.readByte", NONE, p::readByte);
                c.check(b >= 0, "readByte gave " + b + " with bytes waiting");
                back[have++] = (byte) (int) b;
                continue;
            }
            c.arg(back);
            c.arg(from);
            c.arg(back.length - from);
            int n = c.call("SerialPort.readBytes", NONE, () -> p.readBytes(back, from, back.length - from));
            c.check(n > 0, "readBytes gave " + n + " with bytes waiting");
            have += n;
        }
        c.check(have == data.length && Arrays.equals(data, Arrays.copyOf(back, have)),
                "the bytes the peer sent came back changed (" + have + " of " + data.length + "): sent "
                        + hex(data, have) + ", read " + hex(back, have));
    }

    // ---- the run -------------------------------------------------------------------------

    Op pick(SplittableRandom r) {
        int k = r.nextInt(totalWeight);
        for (Op o : ops) {
            k -= o.weight;
            if (k < 0)
                return o;
        }
        throw new IllegalStateException();
    }

    SplittableRandom randomOf(long at) {
        return new SplittableRandom(seed * 0x9E3779B97F4A7C15L + at);
    }

    /** Calls 0 .. calls-1, or only the one given (when only >= 0) on fresh fixtures. */
    void run(long calls, long only) throws Throwable {
        defineOps();
        prepare();
        if (only >= 0) {
            index = only;
            refresh(new Call(only, randomOf(-1 - only)));
            one(only);
            return;
        }
        for (index = 0; index < calls; index++) {
            if (index % 1000 == 0)
                refresh(new Call(index, randomOf(-1 - index)));
            one(index);
        }
    }

    void one(long at) throws Throwable {
        SplittableRandom r = randomOf(at);
        Op o = pick(r);
        o.step.run(new Call(at, r));
    }

    /** The natives by the time they took, slowest first. */
    String times() {
        StringBuilder b = new StringBuilder();
        time.entrySet().stream().sorted((x, y) -> Long.compare(y.getValue()[1], x.getValue()[1]))
                .forEach(e -> b.append(String.format("fuzz:   %-40s %8d calls %9.1f ms %8.1f us each%n", e.getKey(),
                        e.getValue()[0], e.getValue()[1] / 1e6, e.getValue()[1] / 1e3 / e.getValue()[0])));
        return b.toString();
    }

    /** Every file and folder below these places (folders only as deep as asked). */
    static Set<String> snapshot(Path[] places, int[] depths) throws IOException {
        Set<String> all = new HashSet<>();
        for (int i = 0; i < places.length; i++) {
            if (!Files.isDirectory(places[i]))
                continue;
            try (Stream<Path> s = Files.walk(places[i], depths[i])) {
                s.forEach(p -> all.add(p.toString()));
            } catch (java.io.UncheckedIOException e) {
                // A folder of another test went while it was walked.
            }
        }
        return all;
    }
}
