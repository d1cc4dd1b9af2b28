package bridgetest;

import nuvtest.BridgeProbe;

/**
 * Prints what the bridge costs: one native call's round trip, one JNI
 * callback's round trip, and their ratio, measured in this run. Not a test.
 */
public final class BridgeBench {
    private static double nanosPerCall(int calls, Runnable r) {
        long start = System.nanoTime();
        for (int i = 0; i < calls; i++) {
            r.run();
        }
        return (System.nanoTime() - start) / (double) calls;
    }

    public static void main(String[] args) throws Exception {
        int calls = args.length > 0 ? Integer.parseInt(args[0]) : 2000;
        int perCall = 100;
        // Warm up the connection, the forwarders and the JIT.
        nanosPerCall(calls / 4, () -> BridgeProbe.add(1, 2));
        nanosPerCall(calls / 40 + 1, () -> BridgeProbe.callbacks(perCall));

        double call = nanosPerCall(calls, () -> BridgeProbe.add(1, 2));
        double withCallbacks = nanosPerCall(calls / 10, () -> BridgeProbe.callbacks(perCall));
        double callback = (withCallbacks - call) / perCall;

        int threads = 4;
        Thread[] pool = new Thread[threads];
        long start = System.nanoTime();
        for (int t = 0; t < threads; t++) {
            pool[t] = new Thread(() -> nanosPerCall(calls, () -> BridgeProbe.add(1, 2)));
            pool[t].start();
        }
        for (Thread t : pool) {
            t.join();
        }
        double parallel = (System.nanoTime() - start) / (double) (threads * calls);

        System.out.printf("native call round trip:        %8.1f us per call (%d calls)%n", call / 1000, calls);
        System.out.printf("JNI callback round trip:       %8.1f us per callback (%d x %d)%n", callback / 1000, calls / 10, perCall);
        System.out.printf("callback / native call:        %8.2f%n", callback / call);
        System.out.printf("native calls on %d threads:     %8.1f us per call, all threads together%n", threads, parallel / 1000);
    }
}
