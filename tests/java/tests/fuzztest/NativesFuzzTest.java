package fuzztest;

import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Set;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import rapitest.EmulatedDevice;
import registrytest.WineRegistry;
import serialtest.PtyPort;

/**
 * The fuzzer of the natives (NativesFuzz) for CTest and tools/fuzz: nuv.fuzz.calls calls
 * (20,000), seed nuv.fuzz.seed (the time), or only call nuv.fuzz.only on fresh fixtures;
 * nuv.fuzz.quiet prints every 1000th call instead of each. A call still running after 10 s fails
 * the run with the worker's stack.
 */
class NativesFuzzTest {
    @Test
    void everyNativeWithGeneratedArguments() throws Throwable {
        long calls = Long.getLong("nuv.fuzz.calls", 20_000);
        long seed = Long.getLong("nuv.fuzz.seed", System.currentTimeMillis());
        long only = Long.getLong("nuv.fuzz.only", -1);
        boolean quiet = Boolean.getBoolean("nuv.fuzz.quiet");
        System.out.println("fuzz: seed " + seed + (only >= 0 ? ", only call " + only : ", " + calls + " calls"));

        Path device = EmulatedDevice.sandbox();
        Path local = device.resolve("local");
        clear(local);
        clear(device.resolve("files"));
        EmulatedDevice.control("registry=" + NativesFuzz.KEY + "\\device");
        WineRegistry.removeHkcu(NativesFuzz.KEY);
        Files.createDirectories(local);
        Files.createDirectories(device.resolve("files"));
        Path prefix = Paths.get(System.getProperty("nuv.wineprefix"));
        Path[] places = {device, device.getParent(), device.getParent().getParent(), prefix.resolve("drive_c"),
            Paths.get("/tmp"), Paths.get("/")};
        int[] depths = {1, 1, 1, 8, 1, 1};
        Set<String> before = NativesFuzz.snapshot(places, depths);
        String child = NativesFuzz.windowsPath(Paths.get(System.getProperty("nuv.rig.dir"), "process_child.exe"));

        try (PtyPort pty = PtyPort.any(); PtyPort wild = PtyPort.any()) {
            NativesFuzz fuzz = new NativesFuzz(seed, local, child, pty, wild, System.out, !quiet);
            Throwable[] failure = new Throwable[1];
            long start = System.nanoTime();
            Thread worker = new Thread(() -> {
                try {
                    fuzz.run(calls, only);
                } catch (Throwable t) {
                    failure[0] = t;
                }
            }, "fuzz");
            worker.setDaemon(true);
            worker.start();
            long lastReport = 0;
            while (worker.isAlive()) {
                worker.join(200);
                String what = fuzz.current;
                long running = TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - fuzz.since);
                if (!what.isEmpty() && running > NativesFuzz.CALL_LIMIT_MS && what.equals(fuzz.current)) {
                    StringBuilder stack = new StringBuilder();
                    for (StackTraceElement e : worker.getStackTrace())
                        stack.append("\n    at ").append(e);
                    fail("fuzz: FAILED: " + what + " has not returned after " + running + " ms (seed " + seed
                            + "; alone: tools/fuzz --only " + fuzz.index + " " + seed + ")" + stack);
                }
                if (quiet && fuzz.index / 10_000 != lastReport) {
                    lastReport = fuzz.index / 10_000;
                    System.out.println("fuzz: at call " + fuzz.index + ", " + fuzz.made + " native calls");
                }
            }
            double seconds = (System.nanoTime() - start) / 1e9;
            System.out.print(fuzz.times());
            if (failure[0] != null) {
                System.out.println("fuzz: FAILED at call " + fuzz.index + " (seed " + seed + "): " + failure[0].getMessage());
                System.out.println("fuzz: again: tools/fuzz " + calls + " " + seed + "; alone: tools/fuzz --only "
                        + fuzz.index + " " + seed);
                throw failure[0];
            }
            Set<String> after = NativesFuzz.snapshot(places, depths);
            List<String> made = outsideTheSandbox(before, after, device);
            if (!made.isEmpty())
                fail("fuzz: FAILED: made outside the sandbox (seed " + seed + "): " + made);
            System.out.printf("fuzz: PASS: seed %d, %d calls (%d native calls) in %.1f s%n", seed,
                    only >= 0 ? 1 : calls, fuzz.made, seconds);
        } finally {
            WineRegistry.removeHkcu(NativesFuzz.KEY);
        }
    }

    /** Names in the device's sandbox itself are the rig's; elsewhere, those with the mark. */
    static List<String> outsideTheSandbox(Set<String> before, Set<String> after, Path device) {
        Set<String> rig = Set.of("files", "local", "control.txt", "control.txt.tmp", "calls.log", "paths.log",
                "processes.log", "shortcuts.log", "overlaps.log");
        List<String> made = new ArrayList<>();
        for (String p : after) {
            if (before.contains(p))
                continue;
            Path path = Paths.get(p);
            if (path.startsWith(device.resolve("local")) || path.startsWith(device.resolve("files")))
                continue;
            boolean inDevice = device.equals(path.getParent());
            String name = path.getFileName() == null ? "" : path.getFileName().toString();
            if (inDevice ? !rig.contains(name) : name.toLowerCase().contains(NativesFuzz.MARK))
                made.add(p);
        }
        return made;
    }

    static void clear(Path dir) throws IOException {
        if (!Files.exists(dir))
            return;
        try (Stream<Path> all = Files.walk(dir)) {
            all.sorted(Comparator.reverseOrder()).forEach(p -> {
                p.toFile().setWritable(true);
                p.toFile().delete();
            });
        }
    }
}
