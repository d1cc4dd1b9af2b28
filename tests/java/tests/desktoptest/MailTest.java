package desktoptest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import nuv.sys.registry.Registry;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * Mail through the stand-in MAPI32.DLL beside the bridge host (rig folder
 * mapi_standin, preferred to Wine's own through WINEDLLOVERRIDES), which
 * records each message it is given and answers the result asked of it.
 */
class MailTest {
    static final Path FOLDER = Paths.get(System.getProperty("nuv.rig.dir"), "mapi_standin");
    static final Path MESSAGE = FOLDER.resolve("message.txt");
    static final Path RESULT = FOLDER.resolve("result.txt");

    /** One text as the stand-in saw it: its bytes, or null for a null pointer. */
    static byte[] bytes(String hex) {
        if (hex.equals("null")) {
            return null;
        }
        if (hex.equals("-")) {
            return new byte[0];
        }
        byte[] b = new byte[hex.length() / 2];
        for (int i = 0; i < b.length; i++) {
            b[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        }
        return b;
    }

    static String ascii(byte[] b) {
        return b == null ? null : new String(b, StandardCharsets.ISO_8859_1);
    }

    /** What MAPISendMail was given. */
    static final class Message {
        long session = -1, window = -1, flags = -1, reserved = -1;
        byte[] subject, body;
        int recipientCount = -1, fileCount = -1;  // -1: no array
        final List<String[]> recipients = new ArrayList<>();  // class, name, address
        final List<byte[][]> files = new ArrayList<>();  // position, path, name
        int codePage;
        final List<String> oddities = new ArrayList<>();

        String recipient(int i) {
            String[] r = recipients.get(i);
            return r[0] + " " + r[1] + " " + r[2];
        }

        String file(int i) {
            byte[][] f = files.get(i);
            return ascii(f[0]) + " " + ascii(f[1]) + " " + ascii(f[2]);
        }
    }

    static Message lastMessage() throws IOException {
        assertTrue(Files.exists(MESSAGE), "MAPISendMail was not called");
        Message m = new Message();
        for (String line : Files.readAllLines(MESSAGE, StandardCharsets.ISO_8859_1)) {
            String[] w = line.split(" ");
            switch (w[0]) {
                case "session":
                    m.session = Long.parseLong(w[1]);
                    m.window = Long.parseLong(w[3]);
                    m.flags = Long.parseLong(w[5]);
                    m.reserved = Long.parseLong(w[7]);
                    break;
                case "subject": m.subject = bytes(w[1]); break;
                case "body": m.body = bytes(w[1]); break;
                case "recipients": m.recipientCount = w[1].equals("null") ? -1 : Integer.parseInt(w[1]); break;
                case "recipient":
                    if (w[1].equals("count")) {
                        m.oddities.add(line);
                    } else {
                        m.recipients.add(new String[] {w[1], ascii(bytes(w[2])), ascii(bytes(w[3]))});
                    }
                    break;
                case "files": m.fileCount = w[1].equals("null") ? -1 : Integer.parseInt(w[1]); break;
                case "file":
                    if (w[1].equals("count")) {
                        m.oddities.add(line);
                    } else {
                        m.files.add(new byte[][] {w[1].getBytes(StandardCharsets.US_ASCII), bytes(w[2]), bytes(w[3])});
                    }
                    break;
                case "acp": m.codePage = Integer.parseInt(w[1]); break;
                default: m.oddities.add(line);
            }
        }
        assertEquals(List.of(), m.oddities);
        assertEquals(0, m.session, "no logon session");
        assertEquals(0, m.window, "no parent window");
        assertEquals(0, m.reserved);
        return m;
    }

    static void answer(int result) throws IOException {
        Files.write(RESULT, Integer.toString(result).getBytes(StandardCharsets.US_ASCII));
    }

    @BeforeEach
    void clean() throws IOException {
        Files.deleteIfExists(MESSAGE);
        Files.deleteIfExists(RESULT);
    }

    @Test
    void recipientsInOrderWithoutTheirNulls() throws Exception {
        assertEquals(1, Registry.nativeMapiSendMail("Report", new String[] {null, "a@example.com", null, "b@example.com", null},
                new String[0], "The body", 0));
        Message m = lastMessage();
        assertEquals("Report", ascii(m.subject));
        assertEquals("The body", ascii(m.body));
        assertEquals(0, m.flags, "sent without a window");
        assertEquals(2, m.recipientCount);
        assertEquals("1 null a@example.com", m.recipient(0));
        assertEquals("1 null b@example.com", m.recipient(1));
        assertEquals(-1, m.fileCount, "no attachment array");
    }

    /** Attachment k is elements 2k and 2k+1 of the array as given; pairs without a path go. */
    @Test
    void attachmentsPairedByTheirPositions() throws Exception {
        String[][] cases = {
            {null, "Report", "C:\\a.txt", "a.txt"},
            {"C:\\a.txt", "a.txt", "C:\\b.txt"},
            {"C:\\a.txt", null, null, null, "C:\\b.txt", "b.txt"},
            {"C:\\a.txt"},
            {null, null},
        };
        String[][] expected = {
            {"4294967295 C:\\a.txt a.txt"},
            {"4294967295 C:\\a.txt a.txt"},
            {"4294967295 C:\\a.txt null", "4294967295 C:\\b.txt b.txt"},
            {},
            {},
        };
        for (int c = 0; c < cases.length; c++) {
            clean();
            assertEquals(1, Registry.nativeMapiSendMail("s", new String[] {"a@example.com"}, cases[c], "b", 0));
            Message m = lastMessage();
            List<String> files = new ArrayList<>();
            for (int i = 0; i < m.files.size(); i++) {
                files.add(m.file(i));
            }
            assertEquals(List.of(expected[c]), files, "case " + c);
            assertEquals(expected[c].length == 0 ? -1 : expected[c].length, m.fileCount, "case " + c);
            assertEquals(1, m.recipientCount);
        }
    }

    @Test
    void emptyAndNullArraysAndTexts() throws Exception {
        for (String[] empty : new String[][] {null, new String[0], new String[] {null}}) {
            clean();
            assertEquals(1, Registry.nativeMapiSendMail(null, empty, empty, null, 0));
            Message m = lastMessage();
            assertNull(m.subject);
            assertNull(m.body);
            assertEquals(-1, m.recipientCount, "no recipient array");
            assertEquals(-1, m.fileCount, "no attachment array");
        }
        clean();
        assertEquals(1, Registry.nativeMapiSendMail("", new String[] {""}, new String[] {"", ""}, "", 0));
        Message m = lastMessage();
        assertArrayEquals(new byte[0], m.subject);
        assertArrayEquals(new byte[0], m.body);
        assertEquals("1 null ", m.recipient(0));
        assertEquals("4294967295  ", m.file(0));
    }

    @Test
    void flagsOpenTheComposeWindowOrOnlyCheck() throws Exception {
        assertEquals(1, Registry.nativeMapiSendMail("s", new String[] {"a@example.com"}, null, "b", 1));
        assertEquals(8, lastMessage().flags, "MAPI_DIALOG");
        for (int flags : new int[] {2, 3}) {
            clean();
            assertEquals(1, Registry.nativeMapiSendMail("s", new String[] {"a@example.com"}, null, "b", flags));
            assertFalse(Files.exists(MESSAGE), "flags " + flags + " sent a message");
        }
        // Bits beyond the two are not passed on.
        clean();
        assertEquals(1, Registry.nativeMapiSendMail("s", null, null, "b", 0x100 | 1));
        assertEquals(8, lastMessage().flags);
    }

    @Test
    void aFailingResultIsThrown() throws Exception {
        for (int result : new int[] {1, 3, 11}) {
            answer(result);
            IOException e = assertThrows(IOException.class,
                    () -> Registry.nativeMapiSendMail("s", new String[] {"a@example.com"}, null, "b", 1));
            assertEquals("Could not send the e-mail message.", e.getMessage());
            lastMessage();
        }
        // MAPI stays usable afterwards.
        clean();
        assertEquals(1, Registry.nativeMapiSendMail("again", null, null, null, 0));
        assertEquals("again", ascii(lastMessage().subject));
    }

    /**
     * U+0000 in any text: the mail client would see it cut short at the NUL (an attachment
     * C:\run.exe U+0000 .pdf sent as C:\run.exe, a mail to another address), so no message goes,
     * in the compose window or not.
     */
    @Test
    void aTextHoldingNulSendsNothing() throws Exception {
        String nul = "C:\\run.exe\u0000.pdf";
        Object[][] cases = {
            {"s", new String[] {"a@example.com"}, new String[] {nul, "report.pdf"}, "b"},
            {"s", new String[] {"a@example.com"}, new String[] {"C:\\report.pdf", "report.pdf\u0000.exe"}, "b"},
            {"s", new String[] {"a@example.com\u0000.evil"}, null, "b"},
            {"s\u0000", new String[] {"a@example.com"}, null, "b"},
            {"s", new String[] {"a@example.com"}, null, "\u0000b"},
        };
        for (int c = 0; c < cases.length; c++) {
            Object[] a = cases[c];
            for (int flags : new int[] {0, 1}) {
                clean();
                IOException e = assertThrows(IOException.class, () -> Registry.nativeMapiSendMail((String) a[0],
                        (String[]) a[1], (String[]) a[2], (String) a[3], flags), "case " + c);
                assertEquals("Could not send the e-mail message.", e.getMessage());
                assertFalse(Files.exists(MESSAGE), "case " + c + ": MAPISendMail was called");
            }
        }
        clean();
        assertEquals(1, Registry.nativeMapiSendMail("s", new String[] {"a@example.com"},
                new String[] {"C:\\run.exe.pdf", "run.exe.pdf"}, "b", 0));
        assertEquals("4294967295 C:\\run.exe.pdf run.exe.pdf", lastMessage().file(0));
    }

    /** The texts arrive in the system's ANSI code page, as the user typed them. */
    @Test
    void nonAsciiTextsArriveInTheAnsiCodePage() throws Exception {
        String subject = "Gr\u00fc\u00dfe aus K\u00f6ln, caf\u00e9 \u00e0 5 \u20ac";
        String body = "Ol\u00e1, se\u00f1or";
        String address = "jos\u00e9@example.com";
        String path = "C:\\B\u00fccher\\\u00dcbersicht.txt";
        String name = "\u00dcbersicht.txt";
        assertEquals(1, Registry.nativeMapiSendMail(subject, new String[] {address}, new String[] {path, name}, body, 0));
        Message m = lastMessage();
        assertNotEquals(65001, m.codePage, "an 8-bit code page");
        Charset ansi = Charset.forName("windows-" + m.codePage);
        assertTrue(ansi.newEncoder().canEncode(subject + body + address + path), "code page " + m.codePage);
        assertArrayEquals(subject.getBytes(ansi), m.subject);
        assertArrayEquals(body.getBytes(ansi), m.body);
        assertEquals(new String(address.getBytes(ansi), StandardCharsets.ISO_8859_1), m.recipients.get(0)[2]);
        assertArrayEquals(path.getBytes(ansi), m.files.get(0)[1]);
        assertArrayEquals(name.getBytes(ansi), m.files.get(0)[2]);
    }

    /** The message a process without Simple MAPI gets, on the first and every later call. */
    static void assertFirstAndLaterFailures(String first) {
        IOException e = assertThrows(IOException.class, () -> Registry.nativeMapiSendMail("s", null, null, null, 2));
        assertEquals(first, e.getMessage());
        assertLaterFailures();
    }

    static void assertLaterFailures() {
        for (int flags : new int[] {2, 0, 1}) {
            IOException e = assertThrows(IOException.class,
                    () -> Registry.nativeMapiSendMail("s", new String[] {"a@example.com"}, null, "b", flags));
            assertEquals("Could not load MAPI on this system.", e.getMessage());
        }
    }
}
