package zorbit;

import java.io.File;
import java.util.Arrays;

import nuv.fx.Font;
import nuv.fx.gui.NativeWindowSurface;
import nuv.sys.registry.RegistryKey;
import nuv.sys.registry.RegistryValue;

/**
 * Zorbit, the framework's example application: it keeps its settings in the
 * registry, looks at its folder and its drive, names the months of its
 * locale, picks a system font, takes down the launcher's splash and ends.
 *
 * <pre>Zorbit [EXIT_CODE] [--keep-splash MS] [--linger MS]</pre>
 *
 * Each step prints one line "step: what it found". The folder is the
 * application's own (the folder of its .nuv file), named in Windows form for
 * the natives; its listing comes from the Java side's view of the same
 * folder, found through the class path.
 */
public final class Zorbit {
    static final int HKEY_CURRENT_USER = 2;
    static final String SETTINGS = "Software\\Nuv\\Zorbit";

    private Zorbit() {}

    static void step(String name, Object what) {
        System.out.println(name + ": " + what);
        System.out.flush();
    }

    public static void main(String[] args) throws Exception {
        int exitCode = 0;
        long keepSplash = 0, linger = 0;
        for (int i = 0; i < args.length; ++i) {
            if (args[i].equals("--keep-splash") && i + 1 < args.length)
                keepSplash = Long.parseLong(args[++i]);
            else if (args[i].equals("--linger") && i + 1 < args.length)
                linger = Long.parseLong(args[++i]);
            else
                exitCode = Integer.parseInt(args[i]);
        }
        String appFile = System.getProperty("nuv.application.file", "");
        String folder = appFile.contains("\\") ? appFile.substring(0, appFile.lastIndexOf('\\')) : "";
        step("arguments", Arrays.toString(args));
        step("application file", appFile);

        settings(args);
        listing(folder);
        volume(folder);
        months();
        font();

        if (keepSplash > 0)
            Thread.sleep(keepSplash);
        step("splash removed", NativeWindowSurface.clearSplashScreen());
        // The launcher's splash thread takes the window down in its own time;
        // asked again, the answer is false once it has.
        long asked = System.nanoTime();
        boolean again;
        do {
            Thread.sleep(100);
            again = NativeWindowSurface.clearSplashScreen();
        } while (again && System.nanoTime() - asked < 10_000_000_000L);
        step("splash removed again", again);
        step("splash gone after", (System.nanoTime() - asked) / 1_000_000 + " ms");
        if (linger > 0)
            Thread.sleep(linger);
        step("exit code", exitCode);
        System.exit(exitCode);
    }

    // Settings: a run counter and the last arguments, read and written back.
    static void settings(String[] args) {
        RegistryKey key = new RegistryKey(HKEY_CURRENT_USER, SETTINGS, true, true, false);
        step("settings key", "HKEY_CURRENT_USER\\" + SETTINGS + (key.checkValid() ? "" : " (cannot be opened)"));
        RegistryValue runs = new RegistryValue();
        int count = key.getNamedValue("RunCount", runs) ? runs.intValue : 0;
        step("settings RunCount read", count);
        step("settings RunCount written", key.setAnIntValue("RunCount", count + 1) ? count + 1 : "failed");
        String last = String.join(" ", args);
        step("settings LastArguments written", key.setAStringValue("LastArguments", last, false) ? last : "failed");
        RegistryValue back = new RegistryValue();
        step("settings LastArguments read", key.getNamedValue("LastArguments", back) ? back.value : "failed");
        step("settings values", key.getValueCount());
    }

    // The application's folder, sorted by name without regard to case, each
    // entry with the Windows attribute bits the natives report for it.
    static void listing(String folder) {
        File here = null;
        for (String entry : System.getProperty("java.class.path").split(File.pathSeparator)) {
            File jar = new File(entry);
            if (jar.getName().equals("nuv.jar") && new File(jar.getParentFile(), "Zorbit.nuv").exists())
                here = jar.getParentFile();
        }
        if (here == null) {
            step("folder", "not found on the class path");
            return;
        }
        String[] names = here.list();
        Arrays.sort(names, String.CASE_INSENSITIVE_ORDER);
        nuv.io.File files = new nuv.io.File(folder);
        int supported = files.getSupportedPermissionsAndFlags();
        step("folder", folder + " (" + names.length + " entries)");
        for (String name : names) {
            int bits = files.getSetPermissionsAndFlags(folder + "\\" + name, true, supported, 0);
            step("folder entry", name + (new File(here, name).isDirectory() ? "\\" : "") + " flags 0x"
                    + Integer.toHexString(bits));
        }
    }

    static void volume(String folder) {
        nuv.io.File files = new nuv.io.File(folder);
        String drive = folder.length() >= 3 ? folder.substring(0, 3) : "C:\\";
        step("volumes", files.getVolumes());
        step("volume " + drive, files.getVolumeProperties(drive));
    }

    static void months() {
        nuv.sys.Locale locale = new nuv.sys.Locale();
        String[] names = new String[12];
        for (int m = 1; m <= 12; ++m)
            names[m - 1] = locale.nativeGetString(null, "en", "USA", 1, m, 0);
        step("months en-US", String.join(" ", names));
        step("first month de-DE", locale.nativeGetString(null, "de", "DEU", 1, 1, 0));
    }

    static void font() {
        Font f = Font.loadSystemFont(2);
        step("default GUI font", f == null ? "none" : f.name + ", size " + f.size + ", style " + f.style);
    }
}
