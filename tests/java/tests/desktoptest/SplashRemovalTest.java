package desktoptest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.concurrent.TimeUnit;
import nuv.fx.gui.NativeWindowSurface;
import org.junit.jupiter.api.Test;

/**
 * The launcher's splash taken down by the application: a real launcher copy
 * (its splash "Zorbit", 300x200) runs in the bridge host's prefix and
 * wineserver, on the same screen, with a stand-in VM beside it that keeps
 * running until told to stop.
 */
class SplashRemovalTest {
    static boolean waitFor(Path file, long millis) throws InterruptedException {
        long end = System.nanoTime() + millis * 1_000_000L;
        while (System.nanoTime() < end) {
            if (Files.exists(file)) {
                return true;
            }
            Thread.sleep(50);
        }
        return Files.exists(file);
    }

    @Test
    void firstCallTakesTheSplashDownTheNextFindNone() throws Exception {
        // No launcher yet: no splash.
        assertFalse(NativeWindowSurface.clearSplashScreen());

        Path dir = Files.createTempDirectory("nuvsplash");
        Path launcher = dir.resolve("Zorbit.exe");
        Path vm = dir.resolve("nuvw.exe");
        Path vmLog = dir.resolve("nuvw.exe.log");
        Files.copy(Paths.get(System.getProperty("desktoptest.launcher")), launcher, StandardCopyOption.REPLACE_EXISTING);
        Files.copy(Paths.get(System.getProperty("desktoptest.vm")), vm, StandardCopyOption.REPLACE_EXISTING);
        // Output to files: a Wine program's pipes may stay open after it ends.
        Process app = new ProcessBuilder(System.getProperty("nuv.wine.run"), System.getProperty("nuv.wineprefix"),
                launcher.toString())
                .directory(dir.toFile())
                .redirectOutput(dir.resolve("out.txt").toFile()).redirectError(dir.resolve("err.txt").toFile())
                .redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null"))).start();
        try {
            // The launcher starts its VM once the splash has painted.
            assertTrue(waitFor(vmLog, 60000), "the launcher did not start its VM");
            assertEquals("splash 1", new String(Files.readAllBytes(vmLog), StandardCharsets.US_ASCII).trim(),
                    "no splash was up when the VM started");

            assertTrue(NativeWindowSurface.clearSplashScreen(), "the splash was not found");
            // The splash thread ends its loop and destroys the window; then nothing is found.
            long end = System.nanoTime() + 10_000_000_000L;
            boolean found = true;
            while (found && System.nanoTime() < end) {
                Thread.sleep(100);
                found = NativeWindowSurface.clearSplashScreen();
            }
            assertFalse(found, "the splash stayed after WM_QUIT");
            assertFalse(NativeWindowSurface.clearSplashScreen());

            // The launcher goes on waiting for its VM, which goes on running.
            Thread.sleep(300);
            assertTrue(app.isAlive(), "the launcher ended with its splash");

            Files.write(dir.resolve("nuvw.exe.stop"), new byte[0]);
            assertTrue(app.waitFor(60, TimeUnit.SECONDS), "the launcher did not end after its VM");
            assertEquals(5, app.exitValue(), "the launcher's exit code is its VM's");
            assertFalse(NativeWindowSurface.clearSplashScreen());
        } finally {
            Files.write(dir.resolve("nuvw.exe.stop"), new byte[0]);
            if (app.isAlive() && !app.waitFor(20, TimeUnit.SECONDS)) {
                app.destroyForcibly();
            }
            for (String name : new String[] {"Zorbit.exe", "nuvw.exe", "nuvw.exe.log", "nuvw.exe.stop", "out.txt", "err.txt"}) {
                Files.deleteIfExists(dir.resolve(name));
            }
            Files.deleteIfExists(dir);
        }
    }
}
