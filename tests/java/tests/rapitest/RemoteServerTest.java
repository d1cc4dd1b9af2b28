package rapitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import nuv.net.RemoteServer;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** RemoteServer.startMobileRemoteServer against device registries of each kind. */
class RemoteServerTest {
    static final String ROOT = "Software\\nuv-rapi-device\\remote-server-";
    static final String KEY = "\\HKEY_CLASSES_ROOT\\NuvFile10\\DLL]\r\n";

    static String subtree(String name) {
        return "[HKEY_CURRENT_USER\\" + ROOT + name + KEY;
    }

    @BeforeAll
    static void registries() throws Exception {
        DeviceSandbox.importRegistry(
                subtree("dll") + "@=\"\\\\Program Files\\\\nuv\\\\nuv.dll\"\r\n\r\n"
                + subtree("short") + "@=\"ll\"\r\n\r\n"
                + subtree("dword") + "@=dword:00000005\r\n\r\n"
                + subtree("other") + "@=\"\\\\n.dll\"\r\n\r\n"
                + subtree("novalue") + "\"other\"=\"\\\\x.dll\"\r\n\r\n");
    }

    @AfterAll
    static void removeRegistries() throws Exception {
        StringBuilder text = new StringBuilder();
        for (String name : new String[] {"dll", "short", "dword", "other", "novalue"}) {
            text.append("[-HKEY_CURRENT_USER\\").append(ROOT).append(name).append("]\r\n\r\n");
        }
        DeviceSandbox.importRegistry(text.toString());
    }

    @BeforeEach
    void device() throws Exception {
        DeviceSandbox.reset();
        DeviceSandbox.write("\\Program Files\\nuv\\nuv.exe", "MZ");
        DeviceSandbox.write("\\n.exe", "MZ");
    }

    static void use(String registry, String... more) throws Exception {
        String[] lines = new String[more.length + 1];
        lines[0] = "registry=" + ROOT + registry;
        System.arraycopy(more, 0, lines, 1, more.length);
        EmulatedDevice.control(lines);
    }

    static String failure(String address, String prefix) {
        return assertThrows(IOException.class, () -> RemoteServer.startMobileRemoteServer(address, prefix))
                .getMessage();
    }

    @Test
    void theProgramBesideTheLibraryWithItsConnectionText() throws Exception {
        use("dll");
        String[][] cases = {
            // address, prefix, command line
            {"192.168.55.101:4000", null, "-acommand activesyncmobile:192.168.55.101:4000"},
            {"host:1", "", "-acommand host:1"},
            {"host:1", "tcp:", "-acommand tcp:host:1"},
            {null, null, "-acommand activesyncmobile:"},
            {"", "tcp:", "-acommand tcp:"},
            {"", "", "-acommand "},
        };
        StringBuilder expected = new StringBuilder();
        for (String[] c : cases) {
            assertEquals(1, RemoteServer.startMobileRemoteServer(c[0], c[1]), c[0] + " " + c[1]);
            expected.append("\\Program Files\\nuv\\nuv.exe|").append(c[2]).append('\n');
        }
        assertEquals(expected.toString(), DeviceSandbox.log("processes.log"));

        // The key is closed after its value is read; any non-zero answer of CeCreateProcess starts it.
        use("dll", "log=1", "process_result=2");
        EmulatedDevice.clearCalls();
        assertEquals(1, RemoteServer.startMobileRemoteServer("b", null));
        assertTrue(EmulatedDevice.calls().endsWith(
                "CeRegOpenKeyEx\nCeRegQueryValueEx\nCeRegQueryValueEx\nCeRegCloseKey\nCeCreateProcess\n"),
                EmulatedDevice.calls());

        // A device that stores its texts without a terminator: nothing past the text is read.
        use("other", "unterminated_texts=1");
        assertEquals(1, RemoteServer.startMobileRemoteServer("a", null));
        assertTrue(DeviceSandbox.log("processes.log").endsWith("\\n.exe|-acommand activesyncmobile:a\n"),
                DeviceSandbox.log("processes.log"));
    }

    @Test
    void eachFailureMessage() throws Exception {
        use("missing");
        assertEquals("Registry Key: NuvFile10\\DLL was not found.", failure("a", null));
        for (String kind : new String[] {"short", "dword", "novalue"}) {
            use(kind);
            assertEquals("Registry Key: NuvFile10\\DLL could not be read.", failure("a", null), kind);
        }
        use("dll");
        java.nio.file.Files.delete(DeviceSandbox.file("\\Program Files\\nuv\\nuv.exe"));
        assertEquals("Could not run command: \\Program Files\\nuv\\nuv.exe -acommand activesyncmobile:a:1",
                failure("a:1", null));
        use("dll", "fail=CeRegOpenKeyEx:2");
        assertEquals("Registry Key: NuvFile10\\DLL was not found.", failure("a", null));
        use("dll", "fail=CeRegQueryValueEx:5");
        assertEquals("Registry Key: NuvFile10\\DLL could not be read.", failure("a", null));

        use("dll", "init_result=0x80004005");
        assertEquals("CeRapiInit() failed - ActiveSync/SyncCE may not be connected.", failure("a", null));
        use("dll", "docked=0");
        assertEquals("CeRapiInit() failed - ActiveSync/SyncCE may not be connected.", failure("a", null));
    }

    @Test
    void noAnswerWithinFiveSeconds() throws Exception {
        use("dll", "init_delay_ms=7000");
        long start = System.nanoTime();
        assertEquals("RAPI initialization timed out - ActiveSync/SyncCE may not be connected.", failure("a", null));
        long waited = (System.nanoTime() - start) / 1_000_000;
        assertTrue(waited >= 4900 && waited < 6900, "waited " + waited + " ms");
    }
}
