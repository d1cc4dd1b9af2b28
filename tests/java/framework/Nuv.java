import java.io.InputStream;
import java.lang.reflect.Method;
import java.util.Arrays;
import java.util.Properties;

/**
 * The framework's start class, as far as the launcher's Java route needs it:
 * {@code Nuv APPLICATION.nuv ARGS...} starts the application the .nuv file
 * names. The application is found by the file's base name through the
 * resource {@code nuv-app/NAME.properties} on the class path, whose
 * {@code main-class} entry names the class whose main gets ARGS.
 */
public final class Nuv {
    private Nuv() {}

    public static void main(String[] args) throws Exception {
        if (args.length == 0) {
            System.err.println("usage: Nuv APPLICATION.nuv [ARGS...]");
            System.exit(2);
        }
        String file = args[0];
        String name = file.substring(Math.max(file.lastIndexOf('\\'), file.lastIndexOf('/')) + 1);
        if (name.toLowerCase().endsWith(".nuv"))
            name = name.substring(0, name.length() - 4);
        Properties app = new Properties();
        try (InputStream in = Nuv.class.getClassLoader().getResourceAsStream("nuv-app/" + name + ".properties")) {
            if (in == null) {
                System.err.println("Nuv: no application " + name + " on the class path");
                System.exit(3);
            }
            app.load(in);
        }
        Class<?> main = Class.forName(app.getProperty("main-class"));
        Method entry = main.getMethod("main", String[].class);
        System.setProperty("nuv.application.file", file);
        entry.invoke(null, (Object) Arrays.copyOfRange(args, 1, args.length));
    }
}
