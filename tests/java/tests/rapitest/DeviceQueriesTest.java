package rapitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.FileTime;
import java.util.HashMap;
import java.util.HashSet;
import java.util.Map;
import java.util.Set;
import java.util.Vector;
import nuv.io.FileSpecs;
import nuv.net.rapi.DeviceInfo;
import nuv.net.rapi.Rapi;
import nuv.net.rapi.RapiException;
import nuv.net.rapi.RapiFile;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Device listings, file details, system queries, programs and shortcuts. */
class DeviceQueriesTest {
    static final long A_TIME = 1720951200123L; // summer
    static final long B_TIME = 1705226400000L; // winter

    @BeforeAll
    static void connect() throws Exception {
        EmulatedDevice.control();
        Rapi.connect(5000);
    }

    @BeforeEach
    void emptyDevice() throws Exception {
        EmulatedDevice.control();
        DeviceSandbox.reset();
    }

    /** \List: a.txt (3 bytes, summer time), b.dat (hidden, read-only, winter time), sub\. */
    static void listFolder() throws Exception {
        Files.setLastModifiedTime(DeviceSandbox.write("\\List\\a.txt", "abc"), FileTime.fromMillis(A_TIME));
        Files.setLastModifiedTime(DeviceSandbox.write("\\List\\b.dat", "bb"), FileTime.fromMillis(B_TIME));
        DeviceSandbox.directory("\\List\\sub");
        assertEquals(0, RapiFile.fileLongOp(DeviceFileOpsTest.path("\\List\\b.dat"), 16,
                DeviceFileOpsTest.masks(0x9000, 0), null));
    }

    static Vector<Object> list(Object... items) {
        Vector<Object> v = new Vector<>();
        for (Object o : items) {
            v.add(o);
        }
        return v;
    }

    static Map<String, FileSpecs> byName(Vector<Object> list, int count) {
        Map<String, FileSpecs> m = new HashMap<>();
        for (int i = 0; i < count; i++) {
            FileSpecs s = (FileSpecs) list.get(i);
            m.put(s.name, s);
        }
        return m;
    }

    static String lastPattern() throws Exception {
        String[] lines = DeviceSandbox.log("paths.log").split("\n");
        return lines[lines.length - 1];
    }

    @Test
    void listingPatterns() throws Exception {
        listFolder();
        String[][] cases = {
            // directory, mask, pattern the device gets, entries
            {"/List", "", "\\List\\*.*", "3"},
            {"\\List\\", "*.txt", "\\List\\*.txt", "1"},
            {"/List/", null, "\\List\\*.*", "3"},
            {"\\", "", "\\*.*", "1"},
            {"", "", "\\*.*", "1"},
            {null, "*", "\\*", "1"},
            {"\\List\\sub", "", "\\List\\sub\\*.*", "0"},
        };
        for (String[] c : cases) {
            Vector<Object> v = new Vector<>();
            assertEquals(Integer.parseInt(c[3]), Rapi.listAllFiles(c[0], c[1], v, true, true, false),
                    c[0] + " " + c[1]);
            assertEquals("CeFindAllFiles|" + c[2], lastPattern());
            assertEquals(Integer.parseInt(c[3]), v.size());
        }
    }

    @Test
    void listingRecordsAndFilters() throws Exception {
        listFolder();
        Vector<Object> v = new Vector<>();
        assertEquals(3, Rapi.listAllFiles("\\List", "", v, true, true, false));
        Map<String, FileSpecs> m = byName(v, 3);
        assertEquals(Set.of("a.txt", "b.dat", "sub"), m.keySet());
        FileSpecs a = m.get("a.txt");
        assertTrue(a.exists);
        assertFalse(a.isDirectory);
        assertFalse(a.isSymbolicLink);
        assertNull(a.parent);
        assertEquals(3, a.length);
        assertEquals(0, a.flagsAndPermissions);
        assertEquals(A_TIME, a.modifiedTime);
        FileSpecs b = m.get("b.dat");
        assertEquals(0x9000, b.flagsAndPermissions);
        assertEquals(B_TIME, b.modifiedTime);
        assertEquals(2, b.length);
        assertTrue(m.get("sub").isDirectory);
        assertTrue(m.get("sub").exists);

        v.clear();
        assertEquals(1, Rapi.listAllFiles("\\List", "", v, false, true, false));
        assertEquals("sub", ((FileSpecs) v.get(0)).name);
        v.clear();
        assertEquals(2, Rapi.listAllFiles("\\List", "", v, true, false, false));
        assertEquals(Set.of("a.txt", "b.dat"), byName(v, 2).keySet());
        v.clear();
        assertEquals(2, Rapi.listAllFiles("\\List", "", v, true, true, true), "hidden left out");
        assertEquals(Set.of("a.txt", "sub"), byName(v, 2).keySet());

        Vector<Object> kept = list("untouched");
        assertEquals(0, Rapi.listAllFiles("\\List", "", kept, false, false, false));
        assertEquals(list("untouched"), kept);
        assertEquals(0, Rapi.listAllFiles("\\NoSuchFolder", "", kept, true, true, false));
        assertEquals(list("untouched"), kept);
        EmulatedDevice.control("fail=CeFindAllFiles:5");
        assertEquals(0, Rapi.listAllFiles("\\List", "", kept, true, true, false));
        assertEquals(list("untouched"), kept);
        assertEquals(0, Rapi.listAllFiles("\\List", "", null, true, true, false));
    }

    @Test
    void listsAreReused() throws Exception {
        listFolder();
        Vector<Object> v = new Vector<>();
        for (int i = 0; i < 10; i++) {
            FileSpecs s = new FileSpecs();
            s.name = "old" + i;
            s.length = 77;
            v.add(s);
        }
        v.set(1, "a foreign element");
        Object[] before = v.toArray();
        assertEquals(3, Rapi.listAllFiles("\\List", "", v, true, true, false));
        assertEquals(10, v.size());
        assertSame(before[0], v.get(0));
        assertSame(before[2], v.get(2));
        assertTrue(v.get(1) instanceof FileSpecs, "the foreign element is replaced");
        Set<String> names = new HashSet<>();
        for (int i = 0; i < 3; i++) {
            FileSpecs s = (FileSpecs) v.get(i);
            names.add(s.name);
            assertTrue(s.exists);
        }
        assertEquals(Set.of("a.txt", "b.dat", "sub"), names);
        for (int i = 3; i < 10; i++) {
            assertSame(before[i], v.get(i));
            assertEquals("old" + i, ((FileSpecs) v.get(i)).name);
            assertEquals(77, ((FileSpecs) v.get(i)).length);
        }
        // A short list grows by appending.
        Vector<Object> shorter = list(new FileSpecs());
        assertEquals(3, Rapi.listAllFiles("\\List", "", shorter, true, true, false));
        assertEquals(3, shorter.size());
    }

    @Test
    void aFolderOfFiveThousandEntries() throws Exception {
        Path dir = DeviceSandbox.directory("\\Many");
        for (int i = 0; i < 5000; i++) {
            Files.write(dir.resolve(String.format("f%04d.txt", i)), new byte[i % 7]);
        }
        Vector<Object> v = new Vector<>();
        assertEquals(5000, Rapi.listAllFiles("\\Many", "*.txt", v, true, true, false));
        assertEquals(5000, v.size());
        Set<String> names = new HashSet<>();
        for (Object o : v) {
            FileSpecs s = (FileSpecs) o;
            names.add(s.name);
            assertEquals(Integer.parseInt(s.name.substring(1, 5)) % 7, s.length, s.name);
        }
        assertEquals(5000, names.size());
    }

    /** A list that throws once it holds limit elements, or on reading index failAt. */
    static final class FailingList extends Vector<Object> {
        private static final long serialVersionUID = 1L;
        final int limit, failAt;

        FailingList(int limit, int failAt) {
            this.limit = limit;
            this.failAt = failAt;
        }

        @Override
        public synchronized boolean add(Object o) {
            if (size() >= limit) {
                throw new IllegalStateException("full");
            }
            return super.add(o);
        }

        @Override
        public synchronized Object get(int index) {
            if (index == failAt) {
                throw new IllegalStateException("unreadable " + index);
            }
            return super.get(index);
        }
    }

    @Test
    void aJavaExceptionEndsTheFill() throws Exception {
        listFolder();
        FailingList full = new FailingList(1, -1);
        IllegalStateException e = assertThrows(IllegalStateException.class,
                () -> Rapi.listAllFiles("\\List", "", full, true, true, false));
        assertEquals("full", e.getMessage());
        assertEquals(1, full.size());

        FailingList unreadable = new FailingList(100, 1);
        unreadable.add("\\List\\a.txt");
        unreadable.add("\\List\\b.dat");
        unreadable.add("\\List\\sub");
        Vector<Object> specs = new Vector<>();
        e = assertThrows(IllegalStateException.class, () -> Rapi.getFileSpecs(unreadable, specs));
        assertEquals("unreadable 1", e.getMessage());
        assertEquals(0, specs.size(), "nothing filled from a list that could not be read");

        FailingList target = new FailingList(100, 0);
        target.add(new FileSpecs());
        e = assertThrows(IllegalStateException.class, () -> Rapi.getFileSpecs(list("\\List\\a.txt"), target));
        assertEquals("unreadable 0", e.getMessage());
    }

    @Test
    void fileSpecsOfPaths() throws Exception {
        listFolder();
        Vector<Object> paths = list("\\List\\a.txt", "\\List\\none", null, Integer.valueOf(5), "\\List\\sub",
                "\\List\\b.dat", new StringBuilder("\\List\\a.txt"));
        Vector<Object> specs = list("x");
        Rapi.getFileSpecs(paths, specs);
        assertEquals(7, specs.size());
        FileSpecs a = (FileSpecs) specs.get(0);
        assertEquals("\\List\\a.txt", a.name, "the path as it was passed");
        assertTrue(a.exists);
        assertEquals(3, a.length);
        assertEquals(A_TIME, a.modifiedTime);
        for (int i : new int[] {1, 2, 3, 6}) {
            FileSpecs empty = (FileSpecs) specs.get(i);
            assertEquals("", empty.name, "entry " + i);
            assertFalse(empty.exists);
            assertEquals(0, empty.length);
            assertEquals(0, empty.modifiedTime);
            assertEquals(0, empty.flagsAndPermissions);
        }
        FileSpecs sub = (FileSpecs) specs.get(4);
        assertTrue(sub.isDirectory && sub.exists);
        FileSpecs b = (FileSpecs) specs.get(5);
        assertEquals(0x9000, b.flagsAndPermissions);
        assertEquals(B_TIME, b.modifiedTime);

        Rapi.getFileSpecs(null, specs);
        Rapi.getFileSpecs(paths, null);
        Vector<Object> none = list("kept");
        Rapi.getFileSpecs(new Vector<>(), none);
        assertEquals(list("kept"), none);
    }

    static int lines(String log, String line) {
        int n = 0;
        for (String l : log.split("\n")) {
            if (l.equals(line)) {
                n++;
            }
        }
        return n;
    }

    /** Each search the device began (a CeFindFirstFile that found something) is ended with CeFindClose. */
    @Test
    void everySearchBegunIsClosed() throws Exception {
        listFolder();
        String[][] controls = {
            {"log=1"},
            {"log=1", "fail=CeFindFirstFile:5"},
            {"log=1", "fail=CeFindClose:6"},
            {"log=1", "fail=CeFindAllFiles:5"},
        };
        int[] begun = {4, 0, 4, 4};
        for (int c = 0; c < controls.length; c++) {
            EmulatedDevice.control(controls[c]);
            EmulatedDevice.clearCalls();
            Rapi.getFileSpecs(list("\\List\\a.txt", "\\List\\none", "\\NoFolder\\x", "\\List\\sub",
                    "\\List\\*.txt", "\\List\\a.txt"), list());
            Rapi.listAllFiles("\\List", "", new Vector<>(), true, true, false);
            Rapi.listAllFiles("\\List", "*.txt", new Vector<>(), true, true, false);
            Rapi.listAllFiles("\\NoSuchFolder", "", new Vector<>(), true, true, false);
            String calls = EmulatedDevice.calls();
            String what = String.join(" ", controls[c]);
            assertEquals(6, lines(calls, "CeFindFirstFile"), what);
            assertEquals(begun[c], lines(calls, "CeFindFirstFile found"), what);
            assertEquals(begun[c], lines(calls, "CeFindClose"), what);
        }
    }

    /**
     * A device path holding U+0000 names nothing: the device would see it cut short at the NUL, here at
     * an existing file, folder or program.
     */
    @Test
    void aPathHoldingNulNamesNothing() throws Exception {
        listFolder();
        DeviceSandbox.write("\\List\\app.exe", "MZ");
        final String nul = "\u0000";
        Object cutFile = DeviceFileOpsTest.path("\\List\\a.txt" + nul + "x");
        Object cutFolder = DeviceFileOpsTest.path("\\List\\sub" + nul + "x");
        Path a = DeviceSandbox.file("\\List\\a.txt");
        FileTime aTime = Files.getLastModifiedTime(a);
        // fileLongOp: as for a path the device does not have.
        Object[][] ops = {
            {cutFile, DeviceFileOpsTest.DELETE, 0L, null, 1},
            {cutFolder, DeviceFileOpsTest.DELETE, 0L, null, 1},
            {DeviceFileOpsTest.path("\\List\\new" + nul + "x"), DeviceFileOpsTest.MKDIR, 0L, null, 0},
            {cutFile, DeviceFileOpsTest.RENAME, 0L, "\\List\\moved.txt", 0},
            {DeviceFileOpsTest.path("\\List\\a.txt"), DeviceFileOpsTest.RENAME, 0L, "\\List\\moved.txt" + nul + "x", 0},
            {cutFile, DeviceFileOpsTest.SET_TIME, 86_400_000L, null, 1},
            {cutFile, DeviceFileOpsTest.ATTRIBUTES, DeviceFileOpsTest.masks(0x8000, 0), null, 1},
        };
        for (Object[] op : ops) {
            assertEquals((int) op[4], RapiFile.fileLongOp(op[0], (int) op[1], (long) op[2], (String) op[3]),
                    op[0] + " " + op[1]);
        }
        assertEquals("abc", new String(Files.readAllBytes(a)));
        assertEquals(aTime, Files.getLastModifiedTime(a));
        assertEquals(1, Rapi.getRapiFileFlags("\\List\\a.txt"), "there, and not read-only");
        assertTrue(Files.isDirectory(DeviceSandbox.file("\\List\\sub")));
        assertFalse(Files.exists(DeviceSandbox.file("\\List\\new")));
        assertFalse(Files.exists(DeviceSandbox.file("\\List\\moved.txt")));

        for (String mode : new String[] {"r", "w", "rw"}) {
            assertThrows(RapiException.class, () -> RapiFile.fileStream(cutFile, mode), mode);
        }
        assertEquals("abc", new String(Files.readAllBytes(a)), "not truncated");
        assertEquals(0, Rapi.getRapiFileFlags("\\List\\a.txt" + nul + "x"));
        Vector<Object> specs = list();
        Rapi.getFileSpecs(list("\\List\\a.txt" + nul + "x", "\\List" + nul + "\\a.txt"), specs);
        for (int i = 0; i < 2; i++) {
            assertFalse(((FileSpecs) specs.get(i)).exists, "entry " + i);
        }
        assertEquals(0, Rapi.listAllFiles("\\List", "a.txt" + nul + "x", list(), true, true, false));
        assertEquals(0, Rapi.listAllFiles("\\List\\a.txt" + nul, "", list(), true, true, false));
        DeviceSandbox.clearLog("processes.log");
        DeviceSandbox.clearLog("shortcuts.log");
        assertThrows(RapiException.class, () -> Rapi.execute("\\List\\app.exe" + nul + "x", "-a"));
        assertThrows(RapiException.class,
                () -> Rapi.nativeCreateShortcut("\\List\\app.exe", "", "\\List\\s.lnk" + nul + "x"));
        assertThrows(RapiException.class,
                () -> Rapi.nativeCreateShortcut("\\List\\app.exe" + nul + "x", "", "\\List\\s.lnk"));
        assertEquals("", DeviceSandbox.log("processes.log"));
        assertEquals("", DeviceSandbox.log("shortcuts.log"));
        assertFalse(Files.exists(DeviceSandbox.file("\\List\\s.lnk")));
    }

    @Test
    void systemInformationAndSpecialFolders() throws Exception {
        DeviceInfo info = new DeviceInfo();
        Rapi.nativeGetSystemInfo(info);
        assertEquals(5, info.processorArchitecture);
        assertEquals(2577, info.processorType);
        assertEquals(0x8004, info.processorLevel, "16-bit members widen without sign");
        assertEquals(0xA10F, info.processorRevision);
        assertEquals(3, info.osPlatform);
        assertEquals(5, info.osMajorVersion);
        assertEquals(2, info.osMinorVersion);

        assertEquals("\\My Documents", Rapi.nativeGetSpecialFolder(5));
        assertEquals("\\Windows\\Start Menu\\Programs", Rapi.nativeGetSpecialFolder(2));
        RapiException e = assertThrows(RapiException.class, () -> Rapi.nativeGetSpecialFolder(99));
        assertEquals("Failed to get Special Folder Path", e.getMessage());
    }

    @Test
    void programsAndShortcuts() throws Exception {
        DeviceSandbox.write("\\Windows\\app.exe", "MZ");
        Rapi.execute("\\Windows\\app.exe", "-x \"a b\"");
        Rapi.execute("\\Windows\\app.exe", null);
        assertEquals("\\Windows\\app.exe|-x \"a b\"\n\\Windows\\app.exe|\n", DeviceSandbox.log("processes.log"));
        assertEquals("File not found.",
                assertThrows(RapiException.class, () -> Rapi.execute("\\Windows\\none.exe", "")).getMessage());
        EmulatedDevice.control("fail=CeCreateProcess:0x2000FFFF");
        assertEquals("Could not execute command.",
                assertThrows(RapiException.class, () -> Rapi.execute("\\Windows\\app.exe", "")).getMessage());
        EmulatedDevice.control();

        DeviceSandbox.directory("\\Windows\\Start Menu");
        Rapi.nativeCreateShortcut("\\Windows\\app.exe", "", "\\Windows\\Start Menu\\app.lnk");
        Rapi.nativeCreateShortcut("\\Program Files\\n\u00fcv.exe", "-a x", "\\Windows\\Start Menu\\n.lnk");
        assertEquals("\\Windows\\Start Menu\\app.lnk|\"\\Windows\\app.exe\" \n"
                + "\\Windows\\Start Menu\\n.lnk|\"\\Program Files\\n\u00fcv.exe\" -a x\n", DeviceSandbox.log("shortcuts.log"));
        assertEquals("\"\\Windows\\app.exe\" ",
                new String(Files.readAllBytes(DeviceSandbox.file("\\Windows\\Start Menu\\app.lnk")), "UTF-8"));
        assertEquals("Path not found.", assertThrows(RapiException.class,
                () -> Rapi.nativeCreateShortcut("\\a.exe", "", "\\No\\Folder\\a.lnk")).getMessage());
        EmulatedDevice.control("fail=CeSHCreateShortcut:0x2000FFFF");
        assertEquals("Could not execute command.", assertThrows(RapiException.class,
                () -> Rapi.nativeCreateShortcut("\\a.exe", "", "\\Windows\\a.lnk")).getMessage());
    }
}
