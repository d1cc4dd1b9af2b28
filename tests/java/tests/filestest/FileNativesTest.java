package filestest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Comparator;
import java.util.Locale;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import nuv.io.File;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** The natives of nuv.io.File against the drives and files of the Wine prefix. */
class FileNativesTest {
    private static final int HIDDEN = 0x1000, SYSTEM = 0x2000, ARCHIVE = 0x4000, READ_ONLY = 0x8000;
    private static final int USERS_FULL_ACCESS = 0x40000;

    private static Path dir;
    private static final File natives = new File("unused");

    @BeforeAll
    static void makeDir() throws IOException {
        dir = Files.createTempDirectory("nuv files donn\u00e9es ");
    }

    @AfterAll
    static void removeDir() throws IOException {
        try (Stream<Path> paths = Files.walk(dir)) {
            paths.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        }
    }

    private static String windowsPath(Path p) {
        return "Z:" + p.toAbsolutePath().toString().replace('/', '\\');
    }

    private static String newFile(String name) throws IOException {
        return windowsPath(Files.write(dir.resolve(name), new byte[] {1, 2, 3}));
    }

    /** The drives the prefix defines: its dosdevices links named like "c:". */
    private static String prefixDrives() throws IOException {
        Path devices = Paths.get(System.getProperty("nuv.wineprefix"), "dosdevices");
        try (Stream<Path> links = Files.list(devices)) {
            return links.map(p -> p.getFileName().toString())
                    .filter(n -> n.matches("[a-z]:"))
                    .sorted()
                    .map(n -> n.toUpperCase(Locale.ROOT) + "\\")
                    .collect(Collectors.joining("|"));
        }
    }

    @Test
    void volumeListAndTexts() throws IOException {
        String volumes = natives.getVolumes();
        assertEquals(prefixDrives(), volumes);
        assertTrue(volumes.contains("C:\\"), volumes);

        Pattern text = Pattern.compile("name=(.*)\\|filesystem=(.*)\\|total-bytes=(\\d+)\\|free-bytes=(\\d+)");
        for (String root : new String[] {"C:\\", "C:/", "Z:\\"}) {
            String properties = natives.getVolumeProperties(root);
            Matcher m = text.matcher(properties);
            assertTrue(m.matches(), root + " " + properties);
            long total = Long.parseLong(m.group(3));
            long free = Long.parseLong(m.group(4));
            assertTrue(total > 0 && free <= total, properties);
            assertEquals(16, natives.getVolumeFlags(root), root);
        }
        // The prefix's C: drive lives on the file system of the prefix: the same total size,
        // by statvfs of the folder itself (a file store needs a mount entry, which a
        // chroot's root lacks).
        Matcher c = text.matcher(natives.getVolumeProperties("C:\\"));
        assertTrue(c.matches());
        assertEquals("NTFS", c.group(2));
        long prefixTotal = Paths.get(System.getProperty("nuv.wineprefix"), "drive_c").toFile().getTotalSpace();
        assertTrue(prefixTotal > 0, "statvfs of drive_c");
        assertEquals(prefixTotal, Long.parseLong(c.group(3)));

        // A letter with no drive: an empty text, no flags; a null path too.
        String unused = null;
        for (char letter = 'Y'; letter > 'D'; letter--) {
            if (!volumes.contains(letter + ":\\")) {
                unused = letter + ":\\";
                break;
            }
        }
        assertEquals("", natives.getVolumeProperties(unused));
        assertEquals(0, natives.getVolumeFlags(unused));
        assertEquals("", natives.getVolumeProperties(null));
        assertEquals(0, natives.getVolumeFlags(null));
    }

    @Test
    void permissionBitsReadSetAndCleared() throws IOException {
        assertEquals(0xF000, natives.getSupportedPermissionsAndFlags());
        String path = newFile("perm.txt");
        // Wine reports every file as archived.
        assertEquals(ARCHIVE, natives.getSetPermissionsAndFlags(path, true, -1, 0));
        assertEquals(READ_ONLY | HIDDEN, natives.getSetPermissionsAndFlags(path, false, READ_ONLY | HIDDEN, 0));
        assertEquals(0x9000, natives.getSetPermissionsAndFlags(path, true, ~ARCHIVE, 0));
        assertEquals(0xD000, natives.getSetPermissionsAndFlags(path, true, -1, 0));
        // Set and cleared at once: clearing wins; the answer covers the bits of both.
        assertEquals(0, natives.getSetPermissionsAndFlags(path, false, READ_ONLY, READ_ONLY));
        assertEquals(0, natives.getSetPermissionsAndFlags(path, true, READ_ONLY, 0));
        int r = natives.getSetPermissionsAndFlags(path, false, READ_ONLY | ARCHIVE, ARCHIVE);
        assertEquals(READ_ONLY, r & READ_ONLY, "read-only set and reported: " + Integer.toHexString(r));
        assertEquals(0, natives.getSetPermissionsAndFlags(path, false, 0, READ_ONLY | HIDDEN) & (READ_ONLY | HIDDEN));
        assertEquals(ARCHIVE, natives.getSetPermissionsAndFlags(path, true, -1, 0));
        // The system bit; bits with no attribute here are never reported.
        assertEquals(SYSTEM, natives.getSetPermissionsAndFlags(path, false, SYSTEM | 0x30000, 0));
        assertEquals(0, natives.getSetPermissionsAndFlags(path, false, 0, SYSTEM));
        // A missing path and a null one report nothing.
        assertEquals(0, natives.getSetPermissionsAndFlags(windowsPath(dir.resolve("none")), true, -1, 0));
        assertEquals(0, natives.getSetPermissionsAndFlags(windowsPath(dir.resolve("none")), false, READ_ONLY, 0));
        assertEquals(0, natives.getSetPermissionsAndFlags(null, true, -1, 0));
    }

    @Test
    void usersGrant() throws IOException {
        Files.createDirectories(dir.resolve("d\u00e9j\u00e0"));
        String path = newFile("d\u00e9j\u00e0/\u00df.txt");
        assertEquals(USERS_FULL_ACCESS, natives.getSetPermissionsAndFlags(path, false, USERS_FULL_ACCESS, 0));
        assertEquals(USERS_FULL_ACCESS, natives.getSetPermissionsAndFlags(path, false, USERS_FULL_ACCESS, 0));
        // The grant changes no attribute, whatever else is asked.
        assertEquals(USERS_FULL_ACCESS,
                natives.getSetPermissionsAndFlags(path, false, USERS_FULL_ACCESS | READ_ONLY, 0));
        assertEquals(0, natives.getSetPermissionsAndFlags(path, true, READ_ONLY, 0));
        assertEquals(0, natives.getSetPermissionsAndFlags(windowsPath(dir.resolve("gone.txt")), false,
                USERS_FULL_ACCESS, 0));
    }

    /** A path holding U+0000 names nothing, although the system would see the path cut short at it. */
    @Test
    void aPathHoldingNulNamesNothing() throws IOException {
        String path = newFile("cut.txt");
        String[] nameless = {path + "\u0000", path + "\u0000.x", windowsPath(dir) + "\\cut.*\u0000"};
        for (String p : nameless) {
            assertEquals(0, natives.getSetPermissionsAndFlags(p, true, -1, 0), p);
            assertEquals(0, natives.getSetPermissionsAndFlags(p, false, READ_ONLY, 0), p);
            assertEquals(0, natives.getSetPermissionsAndFlags(p, false, USERS_FULL_ACCESS, 0), p);
            assertFalse(natives.isSymbolicLink(p), p);
        }
        assertEquals(ARCHIVE, natives.getSetPermissionsAndFlags(path, true, -1, 0), "the file itself unchanged");
        for (String root : new String[] {"C:\\\u0000", "C:\\\u0000x", "C:\u0000\\"}) {
            assertEquals("", natives.getVolumeProperties(root), root);
            assertEquals(0, natives.getVolumeFlags(root), root);
        }
    }

    @Test
    void unsupportedNativesAnswerNo() throws IOException {
        String path = newFile("plain.txt");
        for (String p : new String[] {path, windowsPath(dir), "C:\\", null}) {
            assertFalse(natives.isSymbolicLink(p));
            assertNull(natives.getLinkTarget(p));
            assertNull(natives.getOwnerOrGroup(p, false));
            assertNull(natives.getOwnerOrGroup(p, true));
            assertFalse(natives.chown(p, "owner", "group"));
            assertFalse(natives.chown(p, null, null));
            assertFalse(natives.createSymbolicLink(p, "C:\\target"));
            assertFalse(natives.createSymbolicLink(p, null));
        }
    }
}
