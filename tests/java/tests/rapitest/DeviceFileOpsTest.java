package rapitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import nuv.net.rapi.Rapi;
import nuv.net.rapi.RapiFile;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** RapiFile.fileLongOp and Rapi.getRapiFileFlags on the emulated device's files. */
class DeviceFileOpsTest {
    static final int RENAME = 4, MKDIR = 5, DELETE = 6, SET_TIME = 9, ATTRIBUTES = 16;

    /** A file object whose text is the path, as the natives take it. */
    static Object path(String text) {
        return new Object() {
            @Override
            public String toString() {
                return text;
            }
        };
    }

    static long masks(int set, int clear) {
        return ((long) set << 32) | (clear & 0xFFFFFFFFL);
    }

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

    @Test
    void makeRenameAndDeleteWithEitherSeparator() throws Exception {
        assertEquals(1, RapiFile.fileLongOp(path("/Temp"), MKDIR, 0, null));
        assertEquals(1, RapiFile.fileLongOp(path("\\Temp/inner"), MKDIR, 0, null));
        assertTrue(Files.isDirectory(DeviceSandbox.file("\\Temp\\inner")));
        assertEquals(0, RapiFile.fileLongOp(path("\\Temp"), MKDIR, 0, null), "already there");
        assertEquals(0, RapiFile.fileLongOp(path("\\No\\Such\\Parent"), MKDIR, 0, null));

        DeviceSandbox.write("\\Temp\\a.txt", "abc");
        assertEquals(1, RapiFile.fileLongOp(path("/Temp/a.txt"), RENAME, 0, "/Temp/inner/b.txt"));
        assertFalse(Files.exists(DeviceSandbox.file("\\Temp\\a.txt")));
        assertEquals("abc", new String(Files.readAllBytes(DeviceSandbox.file("\\Temp\\inner\\b.txt"))));
        assertEquals(0, RapiFile.fileLongOp(path("\\Temp\\a.txt"), RENAME, 0, "\\Temp\\c.txt"), "moved away");
        assertEquals(0, RapiFile.fileLongOp(path("\\Temp\\inner\\b.txt"), RENAME, 0, null), "no second path");
        assertTrue(Files.exists(DeviceSandbox.file("\\Temp\\inner\\b.txt")));

        assertEquals(0, RapiFile.fileLongOp(path("\\Temp"), DELETE, 0, null), "a directory that is not empty");
        assertEquals(1, RapiFile.fileLongOp(path("/Temp/inner/b.txt"), DELETE, 0, null));
        assertEquals(1, RapiFile.fileLongOp(path("/Temp/inner"), DELETE, 0, null));
        assertEquals(1, RapiFile.fileLongOp(path("\\Temp"), DELETE, 0, null));
        assertFalse(Files.exists(DeviceSandbox.file("\\Temp")));
        assertEquals(1, RapiFile.fileLongOp(path("\\Temp"), DELETE, 0, null), "nothing there counts as deleted");
    }

    @Test
    void setTheModificationTime() throws Exception {
        Path file = DeviceSandbox.write("\\Docs\\t.txt", "t");
        for (long time : new long[] {1720951200123L, 1705226400000L, 86_400_000L}) {
            assertEquals(1, RapiFile.fileLongOp(path("/Docs/t.txt"), SET_TIME, time, null));
            assertEquals(time, Files.getLastModifiedTime(file).toMillis());
        }
        // A directory is opened with backup semantics.
        assertEquals(1, RapiFile.fileLongOp(path("\\Docs"), SET_TIME, 1705226400000L, null));
        assertEquals(1705226400000L, Files.getLastModifiedTime(DeviceSandbox.file("\\Docs")).toMillis());

        assertEquals(1, RapiFile.fileLongOp(path("\\Docs\\none.txt"), SET_TIME, 0, null), "no such file");
        assertFalse(Files.exists(DeviceSandbox.file("\\Docs\\none.txt")), "nothing created");

        // A device that refuses the time reports it: no time was set.
        EmulatedDevice.control("fail=CeSetFileTime:5");
        assertEquals(0, RapiFile.fileLongOp(path("\\Docs\\t.txt"), SET_TIME, 1000L, null));
        assertEquals(86_400_000L, Files.getLastModifiedTime(file).toMillis());
        EmulatedDevice.control("fail=CeCreateFile:32");
        assertEquals(0, RapiFile.fileLongOp(path("\\Docs\\t.txt"), SET_TIME, 1000L, null));
    }

    @Test
    void setAndClearAttributes() throws Exception {
        DeviceSandbox.write("\\f.txt", "x");
        assertEquals(1, Rapi.getRapiFileFlags("\\f.txt"));
        assertEquals(0, RapiFile.fileLongOp(path("/f.txt"), ATTRIBUTES, masks(0x8000, 0), null),
                "read-only is reported back");
        assertEquals(1 | 4, Rapi.getRapiFileFlags("\\f.txt"));
        assertEquals(0, RapiFile.fileLongOp(path("\\f.txt"), ATTRIBUTES, masks(0x1000 | 0x2000, 0x8000), null));
        assertEquals(1 | 8, Rapi.getRapiFileFlags("\\f.txt"));
        // In ROM and ROM module cannot be set; bits outside the table do nothing.
        assertEquals(1, RapiFile.fileLongOp(path("\\f.txt"), ATTRIBUTES, masks(0x30000 | 0x0FFF, 0xF000), null),
                "every flag cleared: normal");
        assertEquals(1, Rapi.getRapiFileFlags("\\f.txt"));
        assertEquals(0, RapiFile.fileLongOp(path("\\f.txt"), ATTRIBUTES, masks(0x4000, 0), null), "archive");
        assertEquals(1, RapiFile.fileLongOp(path("\\none"), ATTRIBUTES, masks(0x8000, 0), null), "no such path");
        EmulatedDevice.control("fail=CeGetFileAttributes:5");
        assertEquals(1, RapiFile.fileLongOp(path("\\f.txt"), ATTRIBUTES, masks(0x8000, 0), null));
    }

    @Test
    void aFileRenamedOntoItselfKeepsItsAttributes() throws Exception {
        // The emulated device once freed the attributes it kept for the name
        // before reading them (the natives fuzzer's seed 1799014939576).
        DeviceSandbox.write("\\same.txt", "x");
        assertEquals(0, RapiFile.fileLongOp(path("\\same.txt"), ATTRIBUTES, masks(0x1000 | 0x2000, 0), null));
        assertEquals(1 | 8, Rapi.getRapiFileFlags("\\same.txt"));
        for (int i = 0; i < 20; i++)
            assertEquals(1, RapiFile.fileLongOp(path("\\same.txt"), RENAME, 0, "\\same.txt"), "renamed onto itself");
        assertEquals(1 | 8, Rapi.getRapiFileFlags("\\same.txt"), "still hidden");
    }

    @Test
    void fileFlagsOfPaths() throws Exception {
        DeviceSandbox.write("\\Dir\\f", "x");
        assertEquals(0, Rapi.getRapiFileFlags("\\Dir\\none"));
        assertEquals(1, Rapi.getRapiFileFlags("\\Dir\\f"));
        assertEquals(3, Rapi.getRapiFileFlags("\\Dir"));
        assertEquals(3, Rapi.getRapiFileFlags("\\"));
        assertEquals(0, Rapi.getRapiFileFlags(null), "a null path is the empty one, which the device refuses");
        RapiFile.fileLongOp(path("\\Dir"), ATTRIBUTES, masks(0x9000, 0), null);
        assertEquals(1 | 2 | 4 | 8, Rapi.getRapiFileFlags("\\Dir"));
    }

    @Test
    void otherCodesAndNullFilesTouchNothing() throws Exception {
        DeviceSandbox.write("\\keep.txt", "k");
        EmulatedDevice.control("log=1");
        EmulatedDevice.clearCalls();
        for (int code : new int[] {0, 1, 3, 7, 8, 10, 15, 17, -1}) {
            assertEquals(0, RapiFile.fileLongOp(path("\\keep.txt"), code, -1L, "\\other"), "code " + code);
        }
        for (int code : new int[] {RENAME, MKDIR, DELETE, SET_TIME, ATTRIBUTES, 7}) {
            assertEquals(0, RapiFile.fileLongOp(null, code, 0, "\\x"), "code " + code);
        }
        assertEquals("", EmulatedDevice.calls(), "no device call");
        assertTrue(Files.exists(DeviceSandbox.file("\\keep.txt")));
    }
}
