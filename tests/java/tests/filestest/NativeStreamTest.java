package filestest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Comparator;
import java.util.stream.Stream;
import nuv.nativeaccess.NativeStream;
import nuvtest.FilesProbe;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** NativeStream's operations over file streams handed out by handle. */
class NativeStreamTest {
    private static final int CLOSE = -1, SKIP = 0, READ = 1, FLUSH = 10, WRITE = 11;
    private static final int GET_POSITION = 20, SET_POSITION = 21, LENGTH = 22, SET_LENGTH = 23;
    private static final String DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz";

    private static Path dir;

    @BeforeAll
    static void makeDir() throws IOException {
        dir = Files.createTempDirectory("nuv streams d\u00e9j\u00e0 ");
    }

    @AfterAll
    static void removeDir() throws IOException {
        try (Stream<Path> paths = Files.walk(dir)) {
            paths.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        }
    }

    /** The Windows path of a file in the test directory, through the Z: drive. */
    private static String windowsPath(Path p) {
        return "Z:" + p.toAbsolutePath().toString().replace('/', '\\');
    }

    private static Path file(String name, String contents) throws IOException {
        Path p = dir.resolve(name);
        Files.write(p, contents.getBytes(StandardCharsets.UTF_8));
        return p;
    }

    private static int open(Path p, String mode) {
        int h = FilesProbe.openFileStream(windowsPath(p), mode);
        assertNotEquals(0, h, "open " + p + " " + mode);
        return h;
    }

    private static long op(int h, int op, byte[] data, int offset, long value) throws IOException {
        return NativeStream.streamOperation(h, op, data, offset, value);
    }

    private static long op(int h, int op, long value) throws IOException {
        return op(h, op, null, 0, value);
    }

    private static String failure(int h, int op, byte[] data, int offset, long value) {
        IOException e = assertThrows(IOException.class, () -> op(h, op, data, offset, value));
        return e.getMessage();
    }

    @Test
    void eachOperationOnAReadWriteFile() throws IOException {
        Path p = file("rw.txt", DIGITS);
        int h = open(p, "rw");
        byte[] b = new byte[16];
        Arrays.fill(b, (byte) '.');
        assertEquals(4, op(h, READ, b, 2, 4));
        assertEquals("..0123..........", new String(b, StandardCharsets.US_ASCII));
        assertEquals(4, op(h, GET_POSITION, 0));
        assertEquals(6, op(h, SKIP, 6));
        assertEquals(10, op(h, GET_POSITION, 0));
        assertEquals(0, op(h, SKIP, 0));
        assertEquals(36, op(h, LENGTH, 0));
        assertEquals(0, op(h, SET_POSITION, 30));
        assertEquals(6, op(h, SKIP, 100), "skip stops at the end");
        assertEquals(-1, op(h, READ, b, 0, 16));
        assertEquals(0, op(h, SET_POSITION, 2));
        assertEquals(0, op(h, WRITE, "XYZ!".getBytes(StandardCharsets.US_ASCII), 1, 3));
        assertEquals(0, op(h, FLUSH, 0));
        assertEquals(0, op(h, SET_LENGTH, 8));
        assertEquals(5, op(h, GET_POSITION, 0), "position below the new length stays");
        assertEquals(8, op(h, LENGTH, 0));
        assertEquals("01YZ!567", Files.readString(p));
        for (int unused : new int[] {2, 5, 9, 12, 19, 24, 1000, -2, Integer.MIN_VALUE}) {
            assertEquals(0, op(h, unused, b, 0, 3), "op " + unused);
        }
        assertEquals(5, op(h, GET_POSITION, 0), "unused ops do nothing");
        assertEquals(0, op(h, CLOSE, 0));
    }

    @Test
    void readsAtTheEndAndIntoNoArray() throws IOException {
        int h = open(file("end.txt", "abc"), "r");
        byte[] b = new byte[] {7, 7, 7, 7};
        assertEquals(2, op(h, READ, null, 0, 2), "a read into no array discards");
        assertEquals(1, op(h, READ, b, 0, 4));
        assertArrayEquals(new byte[] {'c', 7, 7, 7}, b);
        b[0] = 7;
        assertEquals(-1, op(h, READ, b, 0, 4));
        assertArrayEquals(new byte[] {7, 7, 7, 7}, b, "the end of the file copies nothing");
        op(h, CLOSE, 0);
    }

    @Test
    void failuresThrowTheStreamsText() throws IOException {
        Path p = file("modes.txt", DIGITS);
        int r = open(p, "r");
        byte[] b = new byte[8];
        assertEquals("Cannot write to this Stream.", failure(r, WRITE, b, 0, 1));
        assertEquals("Cannot write to this Stream.", failure(r, FLUSH, null, 0, 0));
        assertEquals("Cannot write to this Stream.", failure(r, SET_LENGTH, null, 0, 1));
        int w = open(file("modes-w.txt", DIGITS), "w");
        assertEquals("Cannot read from this Stream.", failure(w, READ, b, 0, 1));
        assertEquals("Cannot read from this Stream.", failure(w, LENGTH, null, 0, 0));
        assertEquals(0, op(w, CLOSE, 0));
        assertEquals(0, op(r, CLOSE, 0));
        assertEquals(0, op(r, CLOSE, 0), "a second close");
    }

    @Test
    void theHandleOfAClosedStreamNamesNoStream() throws IOException {
        int h = open(file("closed.txt", DIGITS), "rw");
        int window = FilesProbe.partialStream(h, 0, 5);
        assertNotEquals(0, window);
        assertEquals(0, op(h, CLOSE, 0));
        assertTrue(FilesProbe.namesObject(h), "the window still holds the closed stream");
        byte[] b = new byte[4];
        for (int code : new int[] {READ, WRITE, FLUSH, SET_LENGTH, LENGTH}) {
            assertEquals("Stream is closed.", failure(h, code, b, 0, 1), "op " + code);
        }
        String invalidHandle = failure(h, SET_POSITION, null, 0, 0);
        assertNotEquals("Stream is closed.", invalidHandle, "positions fail on the closed handle");
        assertFalse(invalidHandle.isEmpty());
        assertEquals(0, op(window, CLOSE, 0));
        assertFalse(FilesProbe.namesObject(window));
        assertFalse(FilesProbe.namesObject(h), "closed streams are given back");

        // Handles that name no stream behave as closed streams.
        int other = FilesProbe.otherObject();
        assertTrue(FilesProbe.namesObject(other));
        for (int gone : new int[] {h, window, other, 0, 0x7ffffff0}) {
            assertEquals(0, op(gone, CLOSE, 0));
            assertEquals(0, op(gone, SKIP, 10));
            assertEquals(0, op(gone, 5, 0));
            for (int code : new int[] {READ, WRITE, FLUSH, SET_POSITION, SET_LENGTH}) {
                assertEquals("Stream is closed.", failure(gone, code, b, 0, 1), "op " + code);
            }
            IOException e = assertThrows(IOException.class, () -> op(gone, GET_POSITION, 0));
            assertEquals("Stream is closed.", e.getMessage());
        }
        assertTrue(FilesProbe.namesObject(other), "a handle of another kind is never released");
    }

    @Test
    void aStreamWithoutALengthOrAPosition() throws IOException {
        int h = open(file("window.txt", DIGITS), "r");
        int window = FilesProbe.partialStream(h, 10, 5);
        assertEquals("", failure(window, LENGTH, null, 0, 0));
        byte[] b = new byte[8];
        assertEquals(2, op(window, SKIP, 2));
        assertEquals(3, op(window, READ, b, 0, 8));
        assertEquals("cde", new String(b, 0, 3, StandardCharsets.US_ASCII));
        assertEquals(-1, op(window, READ, b, 0, 8));
        assertEquals("Cannot write to this Stream.", failure(window, WRITE, b, 0, 1));
        assertEquals("", failure(window, GET_POSITION, null, 0, 0));
        assertEquals(0, op(window, CLOSE, 0));
        assertEquals(15, op(h, GET_POSITION, 0), "each window read seeks the source");
        op(h, CLOSE, 0);
    }

    @Test
    void theLengthOfAStreamWithoutOneIsMinusTwo() throws IOException {
        int h = open(file("minus.txt", DIGITS), "r");
        int window = FilesProbe.partialStream(h, 0, -1);
        try {
            op(window, LENGTH, 0);
            throw new AssertionError("no exception");
        } catch (IOException e) {
            assertEquals("", e.getMessage());
        }
        op(window, CLOSE, 0);
        op(h, CLOSE, 0);
    }

    @Test
    void badRangesAreRefusedBeforeTheStreamIsTouched() throws IOException {
        Path p = file("ranges.txt", DIGITS);
        int h = open(p, "rw");
        byte[] b = new byte[10];
        Object[][] cases = {
            {-1, 4}, {0, -1}, {0, 11}, {7, 4}, {11, 0}, {Integer.MAX_VALUE, 2}, {2, Integer.MAX_VALUE},
            {0, Integer.MIN_VALUE}, {Integer.MIN_VALUE, 1},
        };
        for (Object[] c : cases) {
            int offset = (Integer) c[0];
            int count = (Integer) c[1];
            for (int code : new int[] {READ, WRITE}) {
                assertThrows(IndexOutOfBoundsException.class, () -> op(h, code, b, offset, count),
                        "op " + code + " offset " + offset + " count " + count);
            }
            assertEquals(0, op(h, GET_POSITION, 0), "nothing consumed");
        }
        // The count is the low 32 bits of the value.
        assertThrows(IndexOutOfBoundsException.class, () -> op(h, READ, b, 0, 0xFFFFFFFFL));
        assertEquals(10, op(h, READ, b, 0, 0x1_0000_000AL));
        assertThrows(IndexOutOfBoundsException.class, () -> op(h, READ, null, 0, -1));
        assertThrows(NullPointerException.class, () -> op(h, WRITE, null, 0, 4));
        assertEquals(10, op(h, GET_POSITION, 0));
        assertEquals(0, op(h, WRITE, b, 10, 0), "an empty range at the end fits");
        assertEquals(DIGITS, Files.readString(p), "nothing written");
        op(h, CLOSE, 0);
    }
}
