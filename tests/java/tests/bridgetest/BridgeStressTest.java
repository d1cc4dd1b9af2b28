package bridgetest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.fail;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;
import nuvtest.BridgeProbe;
import nuvtest.BridgeProbe.Callee;
import org.junit.jupiter.api.Test;

/**
 * The bridge under load: threads at once, each on a connection of its own,
 * calling natives of every kind with texts of every kind (long ones,
 * surrogate pairs and lone surrogates, U+0000), arrays through elements,
 * regions and critical regions, and callbacks into Java, for a while
 * (nuv.stress.seconds, default 60). Every answer is checked against what
 * Java computes. The seed (nuv.stress.seed, default the time) is printed so
 * that a failure can be run again.
 */
class BridgeStressTest {
    static final int THREADS = 8;

    @Test
    void manyThreadsOfEveryKindOfCall() throws Exception {
        long seconds = Long.getLong("nuv.stress.seconds", 60);
        long seed = Long.getLong("nuv.stress.seed", System.nanoTime());
        System.out.println("bridge stress: seed " + seed + ", " + THREADS + " threads, " + seconds + " s");
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(seconds);
        AtomicLong calls = new AtomicLong();
        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        List<Future<?>> done = new ArrayList<>();
        // What each thread is doing and since when: a call that does not
        // come back is named, with every thread's stack, instead of the
        // whole test just running into its time-out.
        String[] doing = new String[THREADS];
        long[] since = new long[THREADS];
        Thread[] workers = new Thread[THREADS];
        for (int t = 0; t < THREADS; t++) {
            long threadSeed = seed + t;
            int thread = t;
            done.add(pool.submit(() -> {
                workers[thread] = Thread.currentThread();
                Random random = new Random(threadSeed);
                for (long call = 0; System.nanoTime() < end; call++) {
                    String where = "seed " + seed + " thread " + thread + " call " + call;
                    synchronized (doing) {
                        doing[thread] = where;
                        since[thread] = System.nanoTime();
                    }
                    oneCall(random, where);
                    calls.incrementAndGet();
                }
                synchronized (doing) {
                    doing[thread] = null;
                }
                return null;
            }));
        }
        pool.shutdown();
        long stallNanos = TimeUnit.SECONDS.toNanos(Long.getLong("nuv.stress.stall", 30));
        while (!pool.awaitTermination(1, TimeUnit.SECONDS)) {
            for (int t = 0; t < THREADS; t++) {
                String what;
                long waited;
                synchronized (doing) {
                    what = doing[t];
                    waited = System.nanoTime() - since[t];
                }
                if (what != null && waited > stallNanos) {
                    StringBuilder dump = new StringBuilder();
                    for (Thread w : workers) {
                        if (w == null)
                            continue;
                        dump.append("\n").append(w.getName()).append(" ").append(w.getState());
                        for (StackTraceElement e : w.getStackTrace())
                            dump.append("\n    at ").append(e);
                    }
                    System.out.println("bridge stress: STALLED: " + what + " has not returned for "
                                       + waited / 1_000_000_000 + " s" + dump);
                    System.out.flush();
                    long hold = Long.getLong("nuv.stress.hold", 0);
                    if (hold > 0)
                        Thread.sleep(hold * 1000);
                    fail(what + ": the call has not returned for " + waited / 1_000_000_000 + " s");
                }
            }
        }
        for (Future<?> f : done) {
            f.get();
        }
        System.out.println("bridge stress: " + calls.get() + " calls");
    }

    static void oneCall(Random random, String where) {
        switch (random.nextInt(11)) {
        case 0: {
            String s = text(random, random.nextInt(8) == 0 ? 1000 + random.nextInt(100_000) : random.nextInt(64));
            same("<" + s + ">", BridgeProbe.echoUtf(s), where + " echoUtf " + describe(s));
            break;
        }
        case 1: {
            String s = text(random, random.nextInt(257));
            same(reversedUnits(s), BridgeProbe.reverseChars(s),
                where + " reverseChars " + describe(s));
            break;
        }
        case 2: {
            String s = text(random, 1 + random.nextInt(100));
            int start = random.nextInt(s.length());
            int len = 1 + random.nextInt(Math.min(60, s.length() - start));
            StringBuilder expected = new StringBuilder(s.substring(start, start + len));
            for (int i = 0; i < len; i++) {
                expected.append(i == 0 ? "|" : ",").append((int) s.charAt(start + i));
            }
            expected.append("|").append((int) s.charAt(0));
            same(expected.toString(), BridgeProbe.regions(s, start, len), where + " regions " + describe(s));
            break;
        }
        case 3: {
            int[] a = random.ints(random.nextInt(5000)).toArray();
            int[] before = a.clone();
            long sum = 0;
            for (int v : a) {
                sum += v;
            }
            assertEquals(sum, BridgeProbe.sumElements(a), where + " sumElements");
            same(Arrays.toString(before), Arrays.toString(a), where + " sumElements leaves the array");
            break;
        }
        case 4: {
            double[] a = random.doubles(random.nextInt(3000), -1e9, 1e9).toArray();
            double[] expected = Arrays.stream(a).map(d -> d * 2).toArray();
            BridgeProbe.doubleElements(a, random.nextBoolean());
            same(Arrays.toString(expected), Arrays.toString(a), where + " doubleElements");
            break;
        }
        case 5: {
            long[] a = random.longs(random.nextInt(129)).toArray();
            long[] expected = new long[a.length];
            for (int i = 0; i < a.length; i++) {
                expected[i] = a[a.length - 1 - i];
            }
            BridgeProbe.reverseRegion(a);
            same(Arrays.toString(expected), Arrays.toString(a), where + " reverseRegion");
            break;
        }
        case 6: {
            byte[] a = new byte[random.nextInt(70_000)];
            random.nextBytes(a);
            int sum = 0;
            byte[] expected = new byte[a.length];
            for (int i = 0; i < a.length; i++) {
                sum += a[i];
                expected[i] = (byte) (a[i] + 1);
            }
            assertEquals(sum, BridgeProbe.criticalSum(a), where + " criticalSum");
            same(Arrays.toString(expected), Arrays.toString(a), where + " criticalSum adds one to each");
            break;
        }
        case 7: {
            byte[] from = new byte[random.nextInt(20_000)];
            random.nextBytes(from);
            byte[] to = new byte[from.length];
            String s = text(random, random.nextInt(300));
            char last = s.isEmpty() ? 0 : s.charAt(s.length() - 1);
            assertEquals(last, BridgeProbe.criticalCopy(from, to, s), where + " criticalCopy " + describe(s));
            same(Arrays.toString(from), Arrays.toString(to), where + " criticalCopy copies");
            break;
        }
        case 8: {
            int n = random.nextInt(300);
            Object[] a = BridgeProbe.makeArray(n);
            assertEquals(n, a.length, where + " makeArray");
            for (int i = 0; i < n; i++) {
                same("s" + i, (String) a[i], where + " makeArray element " + i);
            }
            break;
        }
        case 9: {
            int n = random.nextInt(50);
            assertEquals(n, BridgeProbe.callbacks(n), where + " callbacks");
            int depth = random.nextInt(8);
            assertEquals(depth, BridgeProbe.reenter(depth), where + " reenter");
            break;
        }
        default:
            same("from Java", BridgeProbe.catchIt(new Callee()), where + " catchIt");
            break;
        }
    }

    static void same(String expected, String actual, String what) {
        if (!expected.equals(actual)) {
            fail(what + ": expected " + describe(expected) + ", got " + (actual == null ? "null" : describe(actual)));
        }
    }

    static String reversedUnits(String s) {
        char[] c = s.toCharArray();
        for (int i = 0, j = c.length - 1; i < j; i++, j--) {
            char t = c[i];
            c[i] = c[j];
            c[j] = t;
        }
        return new String(c);
    }

    /** A text of n UTF-16 units, of one kind or a mix of all. */
    static String text(Random random, int n) {
        int kind = random.nextInt(7);
        StringBuilder b = new StringBuilder(n);
        while (b.length() < n) {
            int k = kind == 6 ? random.nextInt(6) : kind;
            switch (k) {
            case 0: b.append((char) (0x20 + random.nextInt(0x5f))); break;
            case 1: b.append((char) (0x80 + random.nextInt(0x80))); break;
            case 2: {
                char c = (char) (0x100 + random.nextInt(0xfeff));
                b.append(Character.isSurrogate(c) ? 'x' : c);
                break;
            }
            case 3:
                if (b.length() + 2 <= n) {
                    b.appendCodePoint(0x10000 + random.nextInt(0x100000));
                } else {
                    b.append('y');
                }
                break;
            case 4: b.append((char) (random.nextBoolean() ? 0xd800 + random.nextInt(0x400) : 0xdc00 + random.nextInt(0x400))); break;
            default: b.append('\u0000'); break;
            }
        }
        return b.toString();
    }

    static String describe(String s) {
        StringBuilder b = new StringBuilder("(" + s.length() + " units: ");
        for (int i = 0; i < Math.min(s.length(), 12); i++) {
            b.append(String.format("%04x ", (int) s.charAt(i)));
        }
        return b.append(s.length() > 12 ? "...)" : ")").toString();
    }
}
