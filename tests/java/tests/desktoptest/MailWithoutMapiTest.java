package desktoptest;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import nuv.sys.registry.Registry;
import org.junit.jupiter.api.Test;

/** Mail in a process where MAPI32.DLL cannot be loaded (disabled through WINEDLLOVERRIDES). */
class MailWithoutMapiTest {
    /** Many first callers at once: the load is tried once, and one of them is told why it failed. */
    @Test
    void oneOfTheFirstCallersNamesTheLibraryTheOthersMapi() throws Exception {
        assertEquals(1, Registry.initializeNative());  // the bridge is up before the race
        int callers = 8;
        CountDownLatch go = new CountDownLatch(1);
        ExecutorService pool = Executors.newFixedThreadPool(callers);
        try {
            List<Future<String>> answers = new ArrayList<>();
            for (int i = 0; i < callers; i++) {
                answers.add(pool.submit(() -> {
                    go.await();
                    try {
                        Registry.nativeMapiSendMail("s", null, null, null, 2);
                        return "no exception";
                    } catch (IOException e) {
                        return e.getMessage();
                    }
                }));
            }
            go.countDown();
            Map<String, Integer> seen = new TreeMap<>();
            for (Future<String> f : answers) {
                seen.merge(f.get(120, TimeUnit.SECONDS), 1, Integer::sum);
            }
            assertEquals(Map.of("Could not load MAPI32.DLL on this system.", 1,
                    "Could not load MAPI on this system.", callers - 1), seen);
        } finally {
            pool.shutdownNow();
        }
        MailTest.assertLaterFailures();
    }
}
