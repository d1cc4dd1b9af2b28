package registrytest;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.concurrent.TimeUnit;

/** The registry as Wine's own tools see it, and clean-up of test keys. */
public final class WineRegistry {
    private WineRegistry() {}

    /**
     * Runs a Windows program of the prefix; its output (UTF-8 or UTF-16 as it writes). A start
     * that Wine leaves unanswered on a loaded machine is ended and tried once more.
     */
    public static String run(String... command) throws Exception {
        try {
            return runOnce(60, command);
        } catch (StartHung e) {
            return runOnce(120, command);
        }
    }

    private static final class StartHung extends Exception {
        StartHung(String what) {
            super(what);
        }
    }

    private static String runOnce(int seconds, String... command) throws Exception {
        File out = File.createTempFile("wine-out", ".txt");
        try {
            String[] line = new String[command.length + 2];
            line[0] = System.getProperty("nuv.wine.run");
            line[1] = System.getProperty("nuv.wineprefix");
            System.arraycopy(command, 0, line, 2, command.length);
            // Output to a file: a Wine program's pipes may stay open after it ends.
            Process p = new ProcessBuilder(line).redirectOutput(out).redirectError(ProcessBuilder.Redirect.DISCARD)
                    .redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null"))).start();
            if (!p.waitFor(seconds, TimeUnit.SECONDS)) {
                p.destroyForcibly();
                p.waitFor(10, TimeUnit.SECONDS);
                if (seconds < 120)
                    throw new StartHung(String.join(" ", command));
                throw new AssertionError(String.join(" ", command) + " did not finish");
            }
            byte[] bytes = Files.readAllBytes(out.toPath());
            if (bytes.length >= 2 && bytes[0] == (byte) 0xFF && bytes[1] == (byte) 0xFE) {
                return new String(bytes, 2, bytes.length - 2, StandardCharsets.UTF_16LE);
            }
            return new String(bytes, StandardCharsets.UTF_8);
        } finally {
            out.delete();
        }
    }

    /** Imports a REGEDIT4 file made of these lines (hex(1) data in the ANSI code page). */
    public static void importLines(String... lines) throws Exception {
        importFile("REGEDIT4", StandardCharsets.UTF_8, lines);
    }

    /** Imports a version 5 file, UTF-16 (hex(1) data as UTF-16 bytes). */
    public static void importWideLines(String... lines) throws Exception {
        importFile("\uFEFFWindows Registry Editor Version 5.00", StandardCharsets.UTF_16LE, lines);
    }

    private static void importFile(String header, java.nio.charset.Charset charset, String... lines)
            throws Exception {
        File reg = File.createTempFile("import", ".reg");
        try {
            StringBuilder text = new StringBuilder(header).append("\r\n\r\n");
            for (String l : lines) {
                text.append(l).append("\r\n");
            }
            Files.write(reg.toPath(), text.toString().getBytes(charset));
            run("regedit", "/s", "Z:" + reg.getAbsolutePath().replace('/', '\\'));
        } finally {
            reg.delete();
        }
    }

    /** reg query's line for one value of an HKCU key ("name TYPE data"), or null. */
    public static String query(String hkcuPath, String name) throws Exception {
        String out = run("reg", "query", "HKCU\\" + hkcuPath, "/v", name);
        for (String l : out.split("\r?\n")) {
            String t = l.trim();
            if (t.startsWith(name + " ") || t.startsWith(name + "\t")) {
                return t.replaceAll("\\s+", " ");
            }
        }
        return null;
    }

    /** Removes an HKCU key with everything below it (one regedit run). */
    public static void removeHkcu(String path) throws Exception {
        importLines("[-HKEY_CURRENT_USER\\" + path + "]");
    }
}
