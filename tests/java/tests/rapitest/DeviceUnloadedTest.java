package rapitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.io.IOException;
import java.util.Vector;
import nuv.io.FileSpecs;
import nuv.net.RemoteServer;
import nuv.net.rapi.DeviceInfo;
import nuv.net.rapi.Rapi;
import nuv.net.rapi.RapiException;
import nuv.net.rapi.RapiFile;
import org.junit.jupiter.api.Test;

/**
 * Every device native before rapi.dll is loaded (none is on the DLL search path here): each gives
 * its own answer and none loads the library.
 */
class DeviceUnloadedTest {
    static void emptyRapiException(org.junit.jupiter.api.function.Executable call) {
        assertEquals("", assertThrows(RapiException.class, call).getMessage());
    }

    @Test
    void eachNativesAnswer() throws Exception {
        Object file = DeviceFileOpsTest.path("\\a.txt");
        for (int round = 0; round < 2; round++) {
            emptyRapiException(() -> RapiFile.fileStream(file, "r"));
            emptyRapiException(() -> RapiFile.fileStream(file, "bad mode"));
            assertEquals(0, RapiFile.fileStream(null, "r"));
            for (int code : new int[] {4, 5, 6, 9, 7}) {
                assertEquals(0, RapiFile.fileLongOp(file, code, 0, "\\b.txt"), "code " + code);
            }
            assertEquals(1, RapiFile.fileLongOp(file, 16, 0x8000L << 32, null));
            assertEquals(0, RapiFile.fileLongOp(null, 16, 0, null));

            emptyRapiException(() -> Rapi.nativeGetSystemInfo(new DeviceInfo()));
            emptyRapiException(() -> Rapi.nativeGetSpecialFolder(5));
            emptyRapiException(() -> Rapi.getRapiFileFlags("\\a.txt"));
            emptyRapiException(() -> Rapi.execute("\\a.exe", ""));
            emptyRapiException(() -> Rapi.nativeCreateShortcut("\\a.exe", "", "\\a.lnk"));

            Vector<Object> list = new Vector<>();
            list.add("untouched");
            assertEquals(0, Rapi.listAllFiles("\\", "", list, true, true, false));
            assertEquals(1, list.size());
            assertEquals("untouched", list.get(0));

            Vector<Object> paths = new Vector<>();
            paths.add("\\a.txt");
            paths.add(null);
            Vector<Object> specs = new Vector<>();
            Rapi.getFileSpecs(paths, specs);
            assertEquals(2, specs.size());
            for (Object o : specs) {
                FileSpecs s = (FileSpecs) o;
                assertEquals("", s.name);
                assertEquals(false, s.exists);
                assertEquals(0, s.length);
            }
        }
        // The remote server connects first: without the library, that is its answer.
        assertEquals("RAPI dynamic linked/shared library not found.",
                assertThrows(IOException.class, () -> RemoteServer.startMobileRemoteServer("a", null)).getMessage());
        assertEquals("No RAPI library found.", Rapi.initLibrary());
    }
}
