package rapitest;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * The emulated device's sandbox as a test sees it: the folder named by NUV_RAPI_DEVICE, its
 * control.txt and call log (tests/win64/rapi_device/README.md).
 */
public final class EmulatedDevice {
    private EmulatedDevice() {}

    public static Path sandbox() {
        String dir = System.getenv("NUV_RAPI_DEVICE");
        if (dir == null) {
            throw new AssertionError("NUV_RAPI_DEVICE is not set for this test");
        }
        return Paths.get(dir);
    }

    /** Replaces control.txt with these lines ("key=value"); none: the defaults. */
    public static void control(String... lines) throws IOException {
        Files.createDirectories(sandbox());
        Path tmp = sandbox().resolve("control.txt.tmp");
        Files.write(tmp, String.join("\n", lines).concat("\n").getBytes(StandardCharsets.UTF_8));
        Files.move(tmp, sandbox().resolve("control.txt"), java.nio.file.StandardCopyOption.REPLACE_EXISTING,
                java.nio.file.StandardCopyOption.ATOMIC_MOVE);
    }

    /** The entries called since the log was last cleared (control "log=1"). */
    public static String calls() throws IOException {
        Path log = sandbox().resolve("calls.log");
        return Files.exists(log) ? new String(Files.readAllBytes(log), StandardCharsets.UTF_8) : "";
    }

    public static void clearCalls() throws IOException {
        Files.deleteIfExists(sandbox().resolve("calls.log"));
    }

    /** The device registry's place under HKCU (control "registry=" unset). */
    public static String registryKey() {
        return "Software\\nuv-rapi-device\\" + sandbox().getFileName();
    }
}
