package shelltest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;
import nuv.sys.Windows;
import nuv.sys.registry.Registry;
import nuv.sys.registry.RegistryProcess;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** Shell execute, shortcuts, special folders and change notices, through Wine's shell and COM. */
class ShellTest {
    static final int COMMON = 0x80000000;
    static Path dir;
    static Path prefix = Path.of(System.getProperty("nuv.wineprefix"));
    static ExecutorService pool = Executors.newCachedThreadPool();

    static String windowsPath(Path p) {
        return "Z:" + p.toAbsolutePath().toString().replace('/', '\\');
    }

    /** The Linux place of a C: path of the prefix. */
    static Path inPrefix(String windows) {
        assertTrue(windows.startsWith("C:\\"), windows);
        return prefix.resolve("drive_c").resolve(windows.substring(3).replace('\\', '/'));
    }

    @BeforeAll
    static void setUp() throws Exception {
        dir = Files.createTempDirectory("shelltest");
    }

    @AfterAll
    static void tearDown() {
        pool.shutdownNow();
        for (File f : dir.toFile().listFiles()) {
            f.delete();
        }
        dir.toFile().delete();
    }

    static int waitFor(int h) throws Exception {
        return pool.submit(() -> RegistryProcess.processOp(h, 1)).get(30, TimeUnit.SECONDS);
    }

    @Test
    void aMissingFileGivesTheSystemText() {
        IOException e = assertThrows(IOException.class, () -> Registry.nativeWindowsShellExecute(
                windowsPath(dir.resolve("no-such-program.exe")), null, null, null));
        // Wine's text for ERROR_FILE_NOT_FOUND, trimmed.
        assertEquals("File not found.", e.getMessage());
    }

    @Test
    void nonAsciiNamesAndArgumentsArriveUnchanged() throws Exception {
        Path sub = Files.createDirectory(dir.resolve("dossier \u00e9t\u00e9 \u4e2d"));
        Path program = sub.resolve("kind \u00c4\u0141\u20ac \u4e2d\u6587.exe");
        Files.copy(Path.of(System.getProperty("nuv.rig.dir"), "process_child.exe"), program,
                StandardCopyOption.REPLACE_EXISTING);
        Path record = sub.resolve("record \u00fc.txt");
        String arguments = "\"\u00fc \u00df \u2211 \u4e2d\u6587\" plain \ud83d\ude00";
        int h = Registry.nativeWindowsShellExecute(windowsPath(program), "open",
                "4 0 \"" + windowsPath(record) + "\" " + arguments, windowsPath(sub));
        assertNotEquals(0, h);
        try {
            assertEquals(4, waitFor(h));
        } finally {
            RegistryProcess.processOp(h, -1);
        }
        List<String> lines = Files.readAllLines(record, StandardCharsets.UTF_8);
        assertEquals(windowsPath(program), lines.get(0), "module file name");
        assertTrue(lines.get(1).endsWith(" " + arguments), "command line: " + lines.get(1));
        assertTrue(lines.get(1).contains(program.getFileName().toString()), "command line: " + lines.get(1));
        assertEquals(windowsPath(sub), lines.get(2), "current directory");
    }

    /**
     * U+0000 in a text given to the shell: the shell would see it cut short at the NUL
     * (run.exe U+0000 .pdf, checked as a document, would start run.exe), so nothing is started and no
     * link saved, as a file native names nothing with such a path.
     */
    @Test
    void aTextHoldingNulStartsNothingAndSavesNoLink() throws Exception {
        Path program = dir.resolve("run.exe");
        Files.copy(Path.of(System.getProperty("nuv.rig.dir"), "process_child.exe"), program,
                StandardCopyOption.REPLACE_EXISTING);
        Path record = dir.resolve("nul-record.txt");
        String run = windowsPath(program);
        String parameters = "4 0 \"" + windowsPath(record) + "\"";
        String[][] calls = {
            {run + "\u0000.pdf", null, parameters, null},
            {run, "open\u0000x", parameters, null},
            {run, null, parameters + "\u0000 more", null},
            {run, null, parameters, windowsPath(dir) + "\u0000\\sub"},
        };
        String invalidName = null;
        for (String[] c : calls) {
            IOException e = assertThrows(IOException.class,
                    () -> Registry.nativeWindowsShellExecute(c[0], c[1], c[2], c[3]), String.join(" | ", c));
            assertFalse(e.getMessage().isEmpty());
            if (invalidName == null) {
                invalidName = e.getMessage();
            }
            assertEquals(invalidName, e.getMessage(), "the one error of a name that names nothing");
        }
        assertNotEquals("Cannot Shell Execute the file", invalidName, "the system's text for the error");
        Thread.sleep(500);
        assertFalse(Files.exists(record), "the program was started");

        String link = windowsPath(dir.resolve("nul-link"));
        String[][] links = {
            {run + "\u0000.pdf", null, link, null},
            {run, "-x\u0000 -y", link, null},
            {run, null, link + "\u0000.txt", null},
            {run, null, link, "cut\u0000 description"},
            {run, null, link, "workingdirectory=C:\\work\u0000\\x"},
        };
        for (String[] c : links) {
            IOException e = assertThrows(IOException.class,
                    () -> Registry.createShortcut(c[0], c[1], c[2], c[3], 0), String.join(" | ", c));
            assertEquals("Could not create shortcut.", e.getMessage());
            assertFalse(Files.exists(dir.resolve("nul-link.lnk")), String.join(" | ", c));
            assertFalse(Files.exists(dir.resolve("nul-link")), String.join(" | ", c));
        }
        // The same calls without the NUL go through.
        int h = Registry.nativeWindowsShellExecute(run, null, parameters, null);
        assertNotEquals(0, h);
        try {
            assertEquals(4, waitFor(h));
        } finally {
            RegistryProcess.processOp(h, -1);
        }
        assertTrue(Files.exists(record));
        assertEquals(0, Registry.createShortcut(run, null, link, null, 0));
        assertTrue(Files.exists(dir.resolve("nul-link.lnk")));
    }

    /** Each link read back through IShellLinkW: target, arguments, directory, description, hotkey. */
    static List<String[]> readLinks(Path... links) throws Exception {
        Path out = dir.resolve("links.txt");
        List<String> command = new ArrayList<>(Arrays.asList(System.getProperty("nuv.wine.run"),
                prefix.toString(), System.getProperty("nuv.rig.dir") + "/link_reader.exe", windowsPath(out)));
        for (Path l : links) {
            command.add(windowsPath(l));
        }
        Process p = new ProcessBuilder(command).redirectOutput(ProcessBuilder.Redirect.DISCARD)
                .redirectError(ProcessBuilder.Redirect.DISCARD)
                .redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null"))).start();
        if (!p.waitFor(120, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new AssertionError("link_reader.exe did not finish");
        }
        assertEquals(0, p.exitValue());
        List<String[]> fields = new ArrayList<>();
        for (String line : Files.readAllLines(out, StandardCharsets.UTF_8)) {
            fields.add(line.split("\t", -1));
        }
        assertEquals(links.length, fields.size());
        return fields;
    }

    @Test
    void shortcutFileNames() throws Exception {
        Path target = Files.createFile(dir.resolve("target.exe"));
        String[][] cases = {
            // name given, flags, file saved
            {"a", "0", "a.lnk"},
            {"abc", "0", "abc.lnk"},
            {"up.LNK", "0", "up.LNK"},
            {"low.lnk", "0", "low.lnk"},
            {"mixed.LnK", "0", "mixed.LnK"},
            {"plain", "1", "plain"},
            {"kept.lnk", "1", "kept.lnk"},
            {"two.txt", "0", "two.txt.lnk"},
        };
        for (String[] c : cases) {
            assertEquals(0, Registry.createShortcut(windowsPath(target), null, windowsPath(dir.resolve(c[0])),
                    null, Integer.parseInt(c[1])));
            assertTrue(Files.exists(dir.resolve(c[2])), c[0] + " saved as " + c[2]);
            if (!c[0].equals(c[2])) {
                assertFalse(Files.exists(dir.resolve(c[0])), c[0] + " not saved as given");
            }
        }
        // The closing quote stays at the very end, after the extension, and
        // the shell refuses a file name with quotes in it.
        IOException e = assertThrows(IOException.class, () -> Registry.createShortcut(windowsPath(target), null,
                "\"" + windowsPath(dir.resolve("quoted")) + "\"", null, 0));
        assertEquals("Could not create shortcut.", e.getMessage());
    }

    @Test
    void shortcutsReadBack() throws Exception {
        Path target = Files.createFile(dir.resolve("prog.exe"));
        Path latin = Files.createFile(dir.resolve("caf\u00e9 \u00e0.exe"));
        Path nonAscii = Files.createFile(dir.resolve("zi\u00ebl \u4e2d\u6587.exe"));
        String t = windowsPath(target);
        String folder = windowsPath(dir);
        Path plain = dir.resolve("plain.lnk"), described = dir.resolve("described.lnk"),
                listed = dir.resolve("listed.lnk"), letter = dir.resolve("letter.lnk"),
                wide = dir.resolve("wide \u00e9\u4e2d.lnk"), bare = dir.resolve("bare.lnk"),
                cafe = dir.resolve("caf\u00e9.lnk");
        assertEquals(0, Registry.createShortcut(t, null, windowsPath(plain), null, 0));
        assertEquals(0, Registry.createShortcut(t, "-x \"y z\"", windowsPath(described), "My program", 0));
        assertEquals(0, Registry.createShortcut(t, "", windowsPath(listed),
                "description=Listed|workingdirectory=C:\\work dir|hotkey=CA-F5", 0));
        assertEquals(0, Registry.createShortcut(t, null, windowsPath(letter), "hotkey=CA-X", 0));
        assertEquals(0, Registry.createShortcut(windowsPath(nonAscii), "\u00fc \u2211", windowsPath(wide),
                "description=\u00c4rger \u4e2d", 0));
        assertEquals(0, Registry.createShortcut("prog.exe", null, windowsPath(bare), null, 0));
        assertEquals(0, Registry.createShortcut(windowsPath(latin), null, windowsPath(cafe), null, 0));
        List<String[]> read = readLinks(plain, described, listed, letter, wide, bare, cafe);
        String[][] expected = {
            {t, "", folder, "", "0"},
            {t, "-x \"y z\"", folder, "My program", "0"},
            {t, "", "C:\\work dir", "Listed", Integer.toString(116 | (6 << 8))},
            {t, "", folder, "", "0"},
            // Wine reads the target back from the 8-bit names of the link's
            // item list ('?' beyond its code page); its wide names are below.
            {null, "\u00fc \u2211", folder, "\u00c4rger \u4e2d", "0"},
            {null, "", "prog.exe", "", "0"},
            {windowsPath(latin), "", folder, "", "0"},
        };
        for (int i = 0; i < expected.length; i++) {
            String[] got = read.get(i);
            for (int f = 0; f < 5; f++) {
                if (expected[i][f] != null) {
                    assertEquals(expected[i][f], got[f], "link " + i + " field " + f + ": " + String.join(" | ", got));
                }
            }
        }
        byte[] saved = Files.readAllBytes(wide);
        byte[] name = nonAscii.getFileName().toString().getBytes(StandardCharsets.UTF_16LE);
        assertTrue(indexOf(saved, name) >= 0, "the link holds the target's name in UTF-16");
    }

    static int indexOf(byte[] data, byte[] part) {
        for (int i = 0; i + part.length <= data.length; i++) {
            if (Arrays.equals(data, i, i + part.length, part, 0, part.length)) {
                return i;
            }
        }
        return -1;
    }

    @Test
    void aShortcutThatCannotBeSaved() {
        IOException e = assertThrows(IOException.class, () -> Registry.createShortcut(
                windowsPath(dir.resolve("prog.exe")), null, windowsPath(dir.resolve("no-dir/x.lnk")), null, 0));
        assertEquals("Could not create shortcut.", e.getMessage());
    }

    @Test
    void specialFolders() throws Exception {
        String programs = Registry.nativeGetSpecialFolder(2);
        String common = Registry.nativeGetSpecialFolder(2 | COMMON);
        assertNotNull(programs);
        assertTrue(programs.startsWith("C:\\users\\") && programs.endsWith("\\Start Menu\\Programs"), programs);
        assertEquals("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs", common);
        assertTrue(programs.startsWith(Registry.nativeGetSpecialFolder(11)), "Programs is in the Start Menu");
        assertEquals("C:\\ProgramData\\Microsoft\\Windows\\Start Menu", Registry.nativeGetSpecialFolder(11 | COMMON));
        assertTrue(Registry.nativeGetSpecialFolder(22).endsWith("\\AppData\\Roaming"));
        assertEquals("C:\\ProgramData", Registry.nativeGetSpecialFolder(22 | COMMON));
        assertTrue(Registry.nativeGetSpecialFolder(16).endsWith("\\Desktop"));
        assertEquals("C:\\users\\Public\\Desktop", Registry.nativeGetSpecialFolder(16 | COMMON));
        for (int f : new int[] {2, 11, 16, 22}) {
            for (int variant : new int[] {f, f | COMMON}) {
                assertTrue(Files.isDirectory(inPrefix(Registry.nativeGetSpecialFolder(variant))), "folder " + variant);
            }
        }
        for (int f : new int[] {3, 3 | COMMON, 0, 26, COMMON}) {
            assertNull(Registry.nativeGetSpecialFolder(f), "folder " + f);
        }
    }

    @Test
    void aFolderTheSystemCannotGiveIsNull() throws Exception {
        Path desktop = inPrefix("C:\\users\\Public\\Desktop");
        Path away = desktop.resolveSibling("Desktop.away");
        Files.move(desktop, away);
        try {
            assertNull(Registry.nativeGetSpecialFolder(16 | COMMON));
        } finally {
            Files.move(away, desktop);
        }
        assertEquals("C:\\users\\Public\\Desktop", Registry.nativeGetSpecialFolder(16 | COMMON));
    }

    @Test
    void changeNotices() {
        assertNull(Windows.nativeWindowsFunc(1, null));
        assertNull(Windows.nativeWindowsFunc(1, new Object[] {"ignored"}));
        Object[][] arguments = {
            {windowsPath(dir)}, {windowsPath(dir) + "\\\u00e9\u4e2d", 5}, null, {}, {null}, {5}, {new Object()},
            {new String[] {"x"}}, {new StringBuilder("Z:\\tmp")},
        };
        for (Object[] a : arguments) {
            assertNull(Windows.nativeWindowsFunc(2, a), Arrays.deepToString(a));
        }
        for (int code : new int[] {0, 3, -1, 1000}) {
            assertNull(Windows.nativeWindowsFunc(code, new Object[] {5}));
        }
    }
}
