package rapitest;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;

/**
 * The emulated device's file system and records as a test sees them: the sandbox's files folder
 * (the device's "\"), and the logs of started programs, shortcuts and paths given to the device.
 */
final class DeviceSandbox {
    private DeviceSandbox() {}

    static Path files() {
        return EmulatedDevice.sandbox().resolve("files");
    }

    /** The host file of a device path such as "\\My Documents\\a.txt". */
    static Path file(String devicePath) {
        Path p = files();
        for (String part : devicePath.split("[\\\\/]")) {
            if (!part.isEmpty()) {
                p = p.resolve(part);
            }
        }
        return p;
    }

    /** An empty device and no records. */
    static void reset() throws IOException {
        if (Files.exists(files())) {
            try (Stream<Path> all = Files.walk(files())) {
                all.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
        Files.createDirectories(files());
        for (String log : new String[] {"processes.log", "shortcuts.log", "paths.log", "overlaps.log", "calls.log"}) {
            Files.deleteIfExists(EmulatedDevice.sandbox().resolve(log));
        }
    }

    static Path write(String devicePath, byte[] bytes) throws IOException {
        Path p = file(devicePath);
        Files.createDirectories(p.getParent());
        Files.write(p, bytes);
        return p;
    }

    static Path write(String devicePath, String text) throws IOException {
        return write(devicePath, text.getBytes(StandardCharsets.UTF_8));
    }

    static Path directory(String devicePath) throws IOException {
        return Files.createDirectories(file(devicePath));
    }

    /** The lines of one of the sandbox's logs ("" when it has none). */
    static String log(String name) throws IOException {
        Path p = EmulatedDevice.sandbox().resolve(name);
        return Files.exists(p) ? new String(Files.readAllBytes(p), StandardCharsets.UTF_8) : "";
    }

    static void clearLog(String name) throws IOException {
        Files.deleteIfExists(EmulatedDevice.sandbox().resolve(name));
    }

    /** Imports registry text (ASCII) into the Wine registry the device's registry lives in. */
    static void importRegistry(String text) throws Exception {
        File reg = EmulatedDevice.sandbox().resolve("seed.reg").toFile();
        // Wine's regedit reads REGEDIT4 text; a UTF-16 file was imported as nothing.
        Files.write(reg.toPath(), ("REGEDIT4\r\n\r\n" + text).getBytes(StandardCharsets.US_ASCII));
        Process p = new ProcessBuilder(System.getProperty("nuv.wine.run"), System.getProperty("nuv.wineprefix"),
                "regedit", "/s", "Z:" + reg.getAbsolutePath().replace('/', '\\'))
                .redirectOutput(ProcessBuilder.Redirect.DISCARD)
                .redirectError(ProcessBuilder.Redirect.DISCARD)
                .start();
        if (!p.waitFor(60, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new AssertionError("regedit did not finish");
        }
        if (p.exitValue() != 0) {
            throw new AssertionError("regedit failed: " + p.exitValue());
        }
    }
}
