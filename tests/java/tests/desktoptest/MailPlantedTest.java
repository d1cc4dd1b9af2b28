package desktoptest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import nuv.sys.registry.Registry;
import org.junit.jupiter.api.Test;

/**
 * A MAPI32.DLL (the recording stand-in) planted in the working folder and on PATH only, none
 * beside the host, and Wine told to load no MAPI32 of its own (set up by CTest): the plain search
 * would find the planted one and hand it the message.
 */
class MailPlantedTest {
    static final Path FOLDER = Paths.get(System.getProperty("nuv.rig.dir"), "mapi_planted");

    @Test
    void aLibraryPlantedInTheWorkingFolderIsNotLoaded() throws Exception {
        Files.deleteIfExists(FOLDER.resolve("message.txt"));
        assertEquals(FOLDER.toRealPath(), Paths.get("").toRealPath(), "run in the planted folder");
        IOException e = assertThrows(IOException.class,
                () -> Registry.nativeMapiSendMail("s", new String[] {"a@example.com"}, null, "b", 0));
        assertEquals("Could not load MAPI32.DLL on this system.", e.getMessage());
        assertFalse(Files.exists(FOLDER.resolve("message.txt")), "the planted library was given the message");
        MailTest.assertLaterFailures();
    }
}
