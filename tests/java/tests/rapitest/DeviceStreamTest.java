package rapitest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Random;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import nuv.nativeaccess.NativeStream;
import nuv.net.rapi.Rapi;
import nuv.net.rapi.RapiException;
import nuv.net.rapi.RapiFile;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Device file streams (RapiFile.fileStream) driven through NativeStream by handle. */
class DeviceStreamTest {
    static final int CLOSE = -1, SKIP = 0, READ = 1, FLUSH = 10, WRITE = 11, GET_POSITION = 20,
            SET_POSITION = 21, LENGTH = 22, SET_LENGTH = 23;
    static final long GIB = 1L << 30;
    // The desktop's texts for the device errors used here.
    static final String FILE_NOT_FOUND = "File not found.";
    static final String ACCESS_DENIED = "Access denied.";
    static final String NOT_CONNECTED = "This network connection does not exist.";
    // A code the desktop has no text for.
    static final int NO_TEXT = 0x2000FFFF;

    static long op(int stream, int op, byte[] data, int offset, long value) throws IOException {
        return NativeStream.streamOperation(stream, op, data, offset, value);
    }

    static String failure(int stream, int code, byte[] data, long value) {
        return assertThrows(IOException.class, () -> op(stream, code, data, 0, value)).getMessage();
    }

    static int open(String path, String mode) throws RapiException {
        int stream = RapiFile.fileStream(DeviceFileOpsTest.path(path), mode);
        assertTrue(stream != 0);
        return stream;
    }

    static String openFailure(String path, String mode) {
        return assertThrows(RapiException.class, () -> RapiFile.fileStream(DeviceFileOpsTest.path(path), mode))
                .getMessage();
    }

    static byte[] random(int n, long seed) {
        byte[] b = new byte[n];
        new Random(seed).nextBytes(b);
        return b;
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
    void openModes() throws Exception {
        for (String mode : new String[] {"R", "", null, "a", "rw ", "wr", "W"}) {
            assertEquals("Illegal open mode.", openFailure("\\m.bin", mode), "mode " + mode);
        }
        assertEquals(FILE_NOT_FOUND, openFailure("\\m.bin", "r"));
        assertEquals(0, RapiFile.fileStream(null, "r"));
        DeviceSandbox.directory("\\New");
        for (String mode : new String[] {"rw", "w"}) {
            int s = open("/New/" + mode + ".bin", mode);
            assertEquals(0, op(s, CLOSE, null, 0, 0));
            assertEquals(0, Files.size(DeviceSandbox.file("\\New\\" + mode + ".bin")), "created empty");
        }
        assertTrue(DeviceSandbox.log("paths.log").contains("CeCreateFile|\\New\\rw.bin\n"),
                "forward slashes reach the device as backslashes: " + DeviceSandbox.log("paths.log"));
        EmulatedDevice.control("fail=CeCreateFile:" + NO_TEXT);
        assertEquals("Could not open that file.", openFailure("\\New\\rw.bin", "rw"));
        EmulatedDevice.control("fail=CeCreateFile:5");
        assertEquals(ACCESS_DENIED, openFailure("\\New\\rw.bin", "rw"));
    }

    @Test
    void readAndWriteAcrossAMebibyte() throws Exception {
        byte[] data = random(1536 * 1024 + 7, 1);
        // A device that moves at most 64 KiB a call: the write goes on until all is written.
        EmulatedDevice.control("write_limit=65536");
        DeviceSandbox.directory("\\Big");
        int s = open("\\Big\\data.bin", "rw");
        assertEquals(0, op(s, WRITE, data, 0, data.length));
        assertEquals(data.length, op(s, LENGTH, null, 0, 0));
        assertEquals(data.length, op(s, GET_POSITION, null, 0, 0));
        assertArrayEquals(data, Files.readAllBytes(DeviceSandbox.file("\\Big\\data.bin")));

        assertEquals(0, op(s, SET_POSITION, null, 0, 0));
        byte[] back = new byte[data.length + 100];
        long n = op(s, READ, back, 100, 1024 * 1024 + 1);
        assertEquals(1024 * 1024 + 1, n);
        long m = op(s, READ, back, 100 + (int) n, data.length - n);
        assertEquals(data.length - n, m);
        assertArrayEquals(data, Arrays.copyOfRange(back, 100, 100 + data.length));
        byte[] untouched = back.clone();
        assertEquals(-1, op(s, READ, back, 0, 10), "end of file");
        assertArrayEquals(untouched, back);

        assertEquals(0, op(s, SET_POSITION, null, 0, 10));
        assertEquals(1000, op(s, SKIP, null, 0, 1000));
        assertEquals(1010, op(s, GET_POSITION, null, 0, 0));
        assertEquals(0, op(s, FLUSH, null, 0, 0));
        // Shorter than the position: the position is the new end; longer: it stays.
        assertEquals(0, op(s, SET_LENGTH, null, 0, 500));
        assertEquals(500, op(s, GET_POSITION, null, 0, 0));
        assertEquals(0, op(s, SET_LENGTH, null, 0, 4000));
        assertEquals(500, op(s, GET_POSITION, null, 0, 0));
        assertEquals(4000, op(s, LENGTH, null, 0, 0));
        assertEquals(0, op(s, CLOSE, null, 0, 0));
    }

    @Test
    void positionsAndLengthsAboveFourGibibytes() throws Exception {
        Path probe = DeviceSandbox.file("\\probe.bin");
        try (RandomAccessFile f = new RandomAccessFile(probe.toFile(), "rw")) {
            f.setLength(5 * GIB);
        } catch (IOException e) {
            Assumptions.assumeTrue(false, "the sandbox holds no file of 5 GiB");
        }
        Files.delete(probe);
        int s = open("\\huge.bin", "rw");
        try {
            long at = 5 * GIB + 3;
            assertEquals(0, op(s, SET_POSITION, null, 0, at));
            assertEquals(at, op(s, GET_POSITION, null, 0, 0));
            byte[] four = {1, 2, 3, 4};
            assertEquals(0, op(s, WRITE, four, 0, 4));
            assertEquals(at + 4, op(s, LENGTH, null, 0, 0));
            assertEquals(at + 4, op(s, GET_POSITION, null, 0, 0));
            assertEquals(at + 4, Files.size(DeviceSandbox.file("\\huge.bin")));
            // Just below and at 4 GiB, where only the high half tells them apart.
            assertEquals(0, op(s, SET_POSITION, null, 0, 4 * GIB - 1));
            assertEquals(4 * GIB - 1, op(s, GET_POSITION, null, 0, 0));
            assertEquals(0, op(s, SET_POSITION, null, 0, at));
            byte[] back = new byte[4];
            assertEquals(4, op(s, READ, back, 0, 4));
            assertArrayEquals(four, back);
            assertEquals(0, op(s, SET_LENGTH, null, 0, 4 * GIB + 1));
            assertEquals(4 * GIB + 1, op(s, LENGTH, null, 0, 0));
            assertEquals(4 * GIB + 1, op(s, GET_POSITION, null, 0, 0));
        } finally {
            op(s, CLOSE, null, 0, 0);
            Files.deleteIfExists(DeviceSandbox.file("\\huge.bin"));
        }
    }

    @Test
    void directionsCloseTwiceAndTheMessages() throws Exception {
        DeviceSandbox.write("\\d.bin", "0123456789");
        int r = open("\\d.bin", "r");
        assertEquals("Cannot write to this Stream.", failure(r, WRITE, new byte[1], 1));
        assertEquals(10, op(r, LENGTH, null, 0, 0));
        assertEquals(0, op(r, CLOSE, null, 0, 0));
        assertEquals(0, op(r, CLOSE, null, 0, 0), "a second close does nothing");
        assertEquals("Stream is closed.", failure(r, READ, new byte[1], 1));

        int w = open("\\d.bin", "w");
        assertEquals("Cannot read from this Stream.", failure(w, READ, new byte[1], 1));
        assertEquals("Cannot read from this Stream.", failure(w, LENGTH, null, 0));
        assertEquals(0, op(w, WRITE, "ab".getBytes(), 0, 2));
        assertEquals("ab23456789", new String(Files.readAllBytes(DeviceSandbox.file("\\d.bin"))), "w does not truncate");
        assertEquals(0, op(w, CLOSE, null, 0, 0));

        int s = open("\\d.bin", "rw");
        String[][] failures = {
            {"CeReadFile", Integer.toString(NO_TEXT), "Error reading file."},
            {"CeReadFile", "5", ACCESS_DENIED},
            {"CeWriteFile", Integer.toString(NO_TEXT), "Error writing file."},
            {"CeSetFilePointer", Integer.toString(NO_TEXT), "Could not set position"},
            {"CeGetFileSize", "5", ACCESS_DENIED},
            {"CeSetEndOfFile", "5", ACCESS_DENIED},
        };
        for (String[] f : failures) {
            EmulatedDevice.control("fail=" + f[0] + ":" + f[1]);
            int code = f[0].equals("CeReadFile") ? READ : f[0].equals("CeWriteFile") ? WRITE
                    : f[0].equals("CeSetFilePointer") ? SET_POSITION
                    : f[0].equals("CeSetEndOfFile") ? SET_LENGTH : LENGTH;
            assertEquals(f[2], failure(s, code, new byte[4], 4), f[0] + " " + f[1]);
        }
        EmulatedDevice.control("fail=CeSetFilePointer:" + NO_TEXT);
        assertEquals("Could not set length", failure(s, GET_POSITION, null, 0));
        // A broken pipe is the end of the file.
        EmulatedDevice.control("fail=CeReadFile:109");
        assertEquals(-1, op(s, READ, new byte[4], 0, 4));
        EmulatedDevice.control("fail=CeCloseHandle:" + NO_TEXT);
        assertEquals("Error closing file.", failure(s, CLOSE, null, 0));
        EmulatedDevice.control();
        assertEquals(0, op(s, CLOSE, null, 0, 0), "closed once, whatever the device said");
    }

    @Test
    void aFailedSizeQueryIsNoLengthOfFourGibibytes() throws Exception {
        DeviceSandbox.write("\\len.bin", "12345");
        int s = open("\\len.bin", "r");
        EmulatedDevice.control("fail=CeGetFileSize:" + NO_TEXT);
        IOException e = assertThrows(IOException.class, () -> op(s, LENGTH, null, 0, 0));
        assertEquals("Could not get length", e.getMessage());
        EmulatedDevice.control();
        assertEquals(5, op(s, LENGTH, null, 0, 0));
        op(s, CLOSE, null, 0, 0);
    }

    @Test
    void theDeviceGoingAwayMidRead() throws Exception {
        DeviceSandbox.write("\\gone.bin", random(300_000, 2));
        int s = open("\\gone.bin", "r");
        byte[] buffer = new byte[200_000];
        EmulatedDevice.control("vanish_after=250000");
        assertEquals(200_000, op(s, READ, buffer, 0, 200_000));
        assertEquals(NOT_CONNECTED, failure(s, READ, buffer, 200_000));
        EmulatedDevice.control("docked=0");
        assertEquals(NOT_CONNECTED, failure(s, READ, buffer, 10));
        assertEquals(NOT_CONNECTED, failure(s, GET_POSITION, null, 0));
        EmulatedDevice.control();
        assertEquals(0, op(s, CLOSE, null, 0, 0));
    }

    @Test
    void closeWaitsForTheReadInProgress() throws Exception {
        DeviceSandbox.write("\\slow.bin", random(4096, 3));
        int s = open("\\slow.bin", "r");
        EmulatedDevice.control("read_delay_ms=800");
        CompletableFuture<Long> reader = CompletableFuture.supplyAsync(() -> {
            try {
                return op(s, READ, new byte[4096], 0, 4096);
            } catch (IOException e) {
                throw new RuntimeException(e);
            }
        });
        Thread.sleep(300);
        assertEquals(0, op(s, CLOSE, null, 0, 0));
        assertEquals(4096L, reader.get(10, TimeUnit.SECONDS), "the read finished on its own handle");
        assertEquals("", DeviceSandbox.log("overlaps.log"), "no handle closed under a read");
    }
}
