package desktoptest;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import nuv.sys.Vm;
import nuv.sys.registry.Registry;
import org.junit.jupiter.api.Test;

/** The platform queries of the DLL, through the framework's own classes. */
class PlatformTest {
    /** CheckTokenMembership's own answer, from a helper program in the same prefix. */
    private static boolean adminByHelper() throws Exception {
        File out = File.createTempFile("admincheck", ".txt");
        try {
            // Output to a file: a Wine program's pipes may stay open after it ends.
            Process p = new ProcessBuilder(System.getProperty("nuv.wine.run"), System.getProperty("nuv.wineprefix"),
                    System.getProperty("nuv.rig.dir") + "/admincheck.exe")
                    .redirectOutput(out).redirectError(ProcessBuilder.Redirect.DISCARD)
                    .redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null"))).start();
            if (!p.waitFor(120, TimeUnit.SECONDS)) {
                p.destroyForcibly();
                throw new AssertionError("admincheck.exe did not finish");
            }
            String answer = new String(Files.readAllBytes(out.toPath()), StandardCharsets.US_ASCII).trim();
            assertEquals(0, p.exitValue());
            if (!answer.equals("0") && !answer.equals("1")) {
                throw new AssertionError("admincheck.exe answered " + answer);
            }
            return answer.equals("1");
        } finally {
            out.delete();
        }
    }

    @Test
    void answersBeforeAndAfterOtherNatives() throws Exception {
        assertEquals(139, Vm.testDll());
        assertEquals(1, Registry.initializeNative());
        assertEquals(2, Registry.nativeGetPlatform(), "an NT-family Windows");
        assertEquals(adminByHelper(), Registry.nativeProgramHasAdminRights());
        assertEquals(1, Registry.initializeNative());
        assertEquals(139, Vm.testDll());
    }

    @Test
    void answersFromManyThreadsAtOnce() throws Exception {
        boolean admin = adminByHelper();
        ExecutorService pool = Executors.newFixedThreadPool(8);
        try {
            List<Future<Integer>> results = new ArrayList<>();
            for (int t = 0; t < 8; t++) {
                results.add(pool.submit(() -> {
                    int wrong = 0;
                    for (int k = 0; k < 50; k++) {
                        wrong += Vm.testDll() == 139 ? 0 : 1;
                        wrong += Registry.initializeNative() == 1 ? 0 : 1;
                        wrong += Registry.nativeGetPlatform() == 2 ? 0 : 1;
                        wrong += Registry.nativeProgramHasAdminRights() == admin ? 0 : 1;
                    }
                    return wrong;
                }));
            }
            for (Future<Integer> f : results) {
                assertEquals(0, f.get(120, TimeUnit.SECONDS));
            }
        } finally {
            pool.shutdownNow();
        }
    }
}
