package bridgetest;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import nuvtest.BridgeProbe;

/**
 * What the bridge costs, for tools/bench's table: a native call that makes
 * 100 JNI callbacks against a plain native call, and native calls on four
 * threads at once against one thread. Each side of a round lasts at least
 * NUV_BENCH_ROUND_MS (200 ms), NUV_BENCH_ROUNDS rounds (16) alternate which
 * side goes first; one "figure|" line each, as the native benchmarks print.
 * Not a test.
 */
public final class BridgeBench {
    interface Side {
        /** Nanoseconds that n calls took. */
        double run(long n) throws Exception;
    }

    private static int env(String name, int fallback) {
        try {
            int n = Integer.parseInt(System.getenv().getOrDefault(name, ""));
            return n > 0 ? n : fallback;
        } catch (NumberFormatException e) {
            return fallback;
        }
    }

    private static long callsFor(Side side, double target) throws Exception {
        long n = 1;
        for (;;) {
            double t = side.run(n);
            if (t >= target) {
                return n;
            }
            double scale = Math.min(t > 0 ? target * 1.2 / t : 1000, 1000);
            long next = (long) (n * scale) + 1;
            if (t * scale >= target) {
                return next;
            }
            n = next;
        }
    }

    private static void compare(String name, String versus, Side ours, Side base) throws Exception {
        ours.run(1);
        base.run(1);
        double target = env("NUV_BENCH_ROUND_MS", 200) * 1e6;
        long nOurs = callsFor(ours, target);
        long nBase = callsFor(base, target);
        StringBuilder line = new StringBuilder("figure|" + name + "|" + versus + "|cost|-|");
        for (int round = 0, rounds = env("NUV_BENCH_ROUNDS", 16); round < rounds; round++) {
            double a, b;
            if (round % 2 == 0) {
                a = ours.run(nOurs);
                b = base.run(nBase);
            } else {
                b = base.run(nBase);
                a = ours.run(nOurs);
            }
            line.append(round == 0 ? "" : ",").append(a / nOurs).append(':').append(b / nBase);
        }
        System.out.println(line);
    }

    private static Side calls(Runnable r) {
        return n -> {
            long start = System.nanoTime();
            for (long i = 0; i < n; i++) {
                r.run();
            }
            return System.nanoTime() - start;
        };
    }

    public static void main(String[] args) throws Exception {
        // Warm up the connection, the forwarders and the JIT.
        calls(() -> BridgeProbe.add(1, 2)).run(500);
        calls(() -> BridgeProbe.callbacks(100)).run(50);
        Side call = calls(() -> BridgeProbe.add(1, 2));
        compare("native call making 100 JNI callbacks", "plain native call", calls(() -> BridgeProbe.callbacks(100)), call);
        int threads = 4;
        // n calls in all, shared by the same four threads every time: each
        // thread's connection and host thread are made once, by the warm-up.
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        Side parallel = n -> {
            long each = Math.max(1, n / threads);
            List<Callable<Void>> tasks = new ArrayList<>();
            for (int t = 0; t < threads; t++) {
                tasks.add(() -> {
                    for (long i = 0; i < each; i++) {
                        BridgeProbe.add(1, 2);
                    }
                    return null;
                });
            }
            long start = System.nanoTime();
            for (Future<Void> f : pool.invokeAll(tasks)) {
                f.get();
            }
            return (System.nanoTime() - start) * (double) n / (each * threads);
        };
        parallel.run(400);
        compare("native calls on 4 threads at once", "native calls on one thread", parallel, call);
        pool.shutdown();
    }
}
