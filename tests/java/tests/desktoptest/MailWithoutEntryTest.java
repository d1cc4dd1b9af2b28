package desktoptest;

import org.junit.jupiter.api.Test;

/** Mail in a process whose MAPI32.DLL (a stand-in, rig folder mapi_no_entry) lacks MAPISendMail. */
class MailWithoutEntryTest {
    @Test
    void firstCallNamesTheEntryLaterOnesMapi() {
        MailTest.assertFirstAndLaterFailures("Could not locate MAPISendMail in the DLL.");
    }
}
