package nuvrig;

import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

import org.junit.platform.engine.TestExecutionResult;
import org.junit.platform.engine.support.descriptor.MethodSource;
import org.junit.platform.launcher.TestExecutionListener;
import org.junit.platform.launcher.TestIdentifier;

/**
 * Prints each test as it starts and ends, as it happens: the console
 * launcher's tree comes only when the whole class is done, so a JVM that
 * hangs or dies would otherwise not say which test it was in. Found by the
 * launcher through META-INF/services.
 */
public final class LiveProgress implements TestExecutionListener {
    private final Map<String, Long> started = new ConcurrentHashMap<>();

    private static String name(TestIdentifier id) {
        if (id.getSource().orElse(null) instanceof MethodSource) {
            MethodSource m = (MethodSource) id.getSource().get();
            String display = id.getDisplayName();
            String method = m.getClassName() + "." + m.getMethodName() + "(" + m.getMethodParameterTypes() + ")";
            return display.startsWith(m.getMethodName() + "(") ? method : method + " " + display;
        }
        return id.getDisplayName();
    }

    @Override
    public void executionStarted(TestIdentifier id) {
        if (!id.isTest())
            return;
        started.put(id.getUniqueId(), System.nanoTime());
        System.out.println("test started: " + name(id));
        System.out.flush();
    }

    @Override
    public void executionFinished(TestIdentifier id, TestExecutionResult result) {
        if (!id.isTest())
            return;
        Long at = started.remove(id.getUniqueId());
        long ms = at == null ? 0 : (System.nanoTime() - at) / 1_000_000;
        System.out.println("test ended: " + name(id) + ": " + result.getStatus() + " in " + ms + " ms");
        System.out.flush();
    }

    @Override
    public void executionSkipped(TestIdentifier id, String reason) {
        if (id.isTest())
            System.out.println("test skipped: " + name(id) + ": " + reason);
    }
}
