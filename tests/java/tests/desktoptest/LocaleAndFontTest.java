package desktoptest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.concurrent.TimeUnit;
import nuv.fx.Font;
import nuv.sys.Locale;
import org.junit.jupiter.api.Nested;
import org.junit.jupiter.api.Test;

/** Locale texts and the stock fonts, as Wine's locales and fonts give them. */
class LocaleAndFontTest {
    @Nested
    class Locales {
        final Locale locale = new Locale();

        String text(String language, String country, int code, int value) {
            return locale.nativeGetString(null, language, country, code, value, 0);
        }

        @Test
        void englishWithAndWithoutCountry() {
            assertEquals("English", text("en", null, 11, 0));
            assertEquals("United States", text("en", "USA", 21, 0));
            assertEquals("USA", text("en", "USA", 23, 0));
            assertEquals("en", text("en", "USA", 13, 0));
            assertEquals("United Kingdom", text("en", "GBR", 21, 0));
            // The country is its three-letter code.
            assertNull(text("en", "US", 21, 0));
        }

        @Test
        void namesOfMonthsDaysAndTimeMarkers() {
            assertEquals("January", text("en", "USA", 1, 1));
            assertEquals("Dec", text("en", "USA", 2, 12));
            assertEquals("AM", text("en", "USA", 6, 0));
            assertEquals("PM", text("en", "USA", 6, 1));
            assertEquals("Monday", text("en", "USA", 6, 2));
            assertEquals("Sunday", text("en", "USA", 6, 8));
            assertEquals("Monday", text("en", "USA", 7, 1));
            assertEquals("Sun", text("en", "USA", 8, 7));
            assertEquals("$", text("en", "USA", 5, 0));
        }

        /** English (United States) starts the week on Sunday, German (Germany) on Monday. */
        @Test
        void daysCountedFromTheFirstDayOfTheWeek() {
            assertEquals("7", text("en", "USA", 9, 0));
            assertEquals("1", text("de", "DEU", 9, 0));
            assertEquals("Sunday", text("en", "USA", 3, 1));
            assertEquals("Saturday", text("en", "USA", 3, 7));
            assertEquals("Mon", text("en", "USA", 4, 2));
            assertEquals("Montag", text("de", "DEU", 3, 1));
            assertEquals("Sonntag", text("de", "DEU", 3, 7));
            assertNull(text("en", "USA", 3, 0));
            assertNull(text("de", "DEU", 4, 8));
        }

        @Test
        void textsOutsideAsciiArriveIntact() {
            assertEquals("M\u00e4rz", text("de", "DEU", 1, 3));
            assertEquals("Deutsch", text("de", "DEU", 12, 0));
            assertEquals("1\u6708", text("ja", null, 1, 1));
            assertEquals("\u65e5\u672c\u8a9e", text("ja", "JPN", 12, 0));
        }

        /** Languages found by their ISO 639 code when no abbreviation begins with it. */
        @Test
        void isoLanguageCodes() {
            assertEquals("Japanese", text("ja", null, 11, 0));
            assertEquals("JPN", text("ja", null, 23, 0));
            assertEquals("Japanese", text("jp", null, 11, 0));
            assertEquals("German", text("de", null, 11, 0));
            assertEquals("Germany", text("de", "DEU", 21, 0));
            assertNull(text("de", "DE", 21, 0));
            assertNull(text("DE", null, 11, 0));
        }

        @Test
        void anyItemByNumber() {
            // LOCALE_SISO3166CTRYNAME, top bit set.
            assertEquals("US", text("en", "USA", 0x8000005A, 0));
            // LOCALE_IFIRSTDAYOFWEEK read as a number: two units, no terminator.
            assertEquals("\u0000\u0000", text("de", "DEU", 0x80000000 | 0x20000000 | 0x100C, 0));
            assertEquals("\u0006\u0000", text("en", "USA", 0x80000000 | 0x20000000 | 0x100C, 0));
            assertNull(text("en", "USA", 0x80000000, 0));
        }

        @Test
        void nothingToFind() {
            assertNull(text(null, null, 11, 0));
            assertNull(text(null, "USA", 11, 0));
            assertNull(text("xx", null, 11, 0));
            assertNull(text("", null, 11, 0));
            assertNull(text("en", "", 11, 0));
            for (int code : new int[] {0, 14, 15, 19, 24, 100}) {
                assertNull(text("en", "USA", code, 1), "code " + code);
            }
        }
    }

    /** GDI's own answer about one stock font, from a helper program in the same prefix. */
    static final class StockFont {
        String face;
        int weight, italic, underlined, struckOut, height;
    }

    static StockFont[] stockFontsByHelper() throws Exception {
        File out = File.createTempFile("fontcheck", ".txt");
        try {
            // Output to a file: a Wine program's pipes may stay open after it ends.
            Process p = new ProcessBuilder(System.getProperty("nuv.wine.run"), System.getProperty("nuv.wineprefix"),
                    System.getProperty("nuv.rig.dir") + "/fontcheck.exe")
                    .redirectOutput(out).redirectError(ProcessBuilder.Redirect.DISCARD)
                    .redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null"))).start();
            if (!p.waitFor(120, TimeUnit.SECONDS)) {
                p.destroyForcibly();
                throw new AssertionError("fontcheck.exe did not finish");
            }
            assertEquals(0, p.exitValue());
            StockFont[] fonts = new StockFont[4];
            for (String line : Files.readAllLines(out.toPath(), StandardCharsets.US_ASCII)) {
                String[] w = line.trim().split(" ");
                StockFont f = new StockFont();
                StringBuilder face = new StringBuilder();
                for (int i = 0; i + 4 <= w[1].length(); i += 4) {
                    face.append((char) Integer.parseInt(w[1].substring(i, i + 4), 16));
                }
                f.face = face.toString();
                f.weight = Integer.parseInt(w[2]);
                f.italic = Integer.parseInt(w[3]);
                f.underlined = Integer.parseInt(w[4]);
                f.struckOut = Integer.parseInt(w[5]);
                f.height = Integer.parseInt(w[6]);
                fonts[Integer.parseInt(w[0])] = f;
            }
            return fonts;
        } finally {
            out.delete();
        }
    }

    @Nested
    class Fonts {
        @Test
        void threeStockFontsWithTheSystemFontsSize() throws Exception {
            StockFont[] gdi = stockFontsByHelper();
            // Wine's system font is bold, its GUI font is not, and the two differ in height.
            assertEquals(700, gdi[1].weight);
            assertEquals(400, gdi[2].weight);
            assertNotEquals(gdi[1].height, gdi[2].height);
            for (int which = 1; which <= 3; which++) {
                StockFont expected = gdi[which];
                assertNotNull(expected, "helper line " + which);
                Font font = Font.loadSystemFont(which);
                assertNotNull(font, "font " + which);
                assertEquals(expected.face, font.name, "face of " + which);
                int style = (expected.weight >= 500 ? 1 : 0) | (expected.italic != 0 ? 2 : 0)
                        | (expected.underlined != 0 ? 4 : 0) | (expected.struckOut != 0 ? 8 : 0);
                assertEquals(style, font.style, "style of " + which);
                assertEquals(gdi[1].height, font.size, "size of " + which);
            }
            assertEquals(1, Font.loadSystemFont(1).style);
            assertEquals(0, Font.loadSystemFont(2).style);
        }

        @Test
        void otherRequestsGiveNull() {
            for (int which : new int[] {0, 4, -1, 17}) {
                assertNull(Font.loadSystemFont(which), "which " + which);
            }
        }
    }
}
