package desktoptest;

import org.junit.jupiter.api.Test;

/** Mail in a process where MAPI32.DLL cannot be loaded (disabled through WINEDLLOVERRIDES). */
class MailWithoutMapiTest {
    @Test
    void firstCallNamesTheLibraryLaterOnesMapi() {
        MailTest.assertFirstAndLaterFailures("Could not load MAPI32.DLL on this system.");
    }
}
