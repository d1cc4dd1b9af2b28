package nuvbridge;

import java.io.File;
import java.io.IOException;
import java.lang.reflect.Executable;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.List;
import java.util.TreeSet;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import java.util.stream.Stream;

/** Java-side helpers of the test bridge's native library. */
public final class Bridge {
    private Bridge() {}

    private static final String[] PACKAGES = {"nuv/", "nuvtest/"};

    private static boolean ours(String path) {
        if (!path.endsWith(".class") || path.endsWith("module-info.class") || path.endsWith("package-info.class")) {
            return false;
        }
        for (String p : PACKAGES) {
            if (path.startsWith(p)) {
                return true;
            }
        }
        return false;
    }

    /** Names of the classes in the bridged packages on the class path. */
    static TreeSet<String> classNames() throws IOException {
        TreeSet<String> names = new TreeSet<>();
        for (String entry : System.getProperty("java.class.path").split(File.pathSeparator)) {
            if (entry.isEmpty()) {
                continue;
            }
            File f = new File(entry);
            if (f.isDirectory()) {
                Path root = f.toPath();
                try (Stream<Path> s = Files.walk(root)) {
                    s.forEach(p -> {
                        String rel = root.relativize(p).toString().replace(File.separatorChar, '/');
                        if (ours(rel)) {
                            names.add(rel.substring(0, rel.length() - 6).replace('/', '.'));
                        }
                    });
                }
            } else if (f.isFile()) {
                try (JarFile jar = new JarFile(f)) {
                    for (Enumeration<JarEntry> e = jar.entries(); e.hasMoreElements();) {
                        String n = e.nextElement().getName();
                        if (ours(n)) {
                            names.add(n.substring(0, n.length() - 6).replace('/', '.'));
                        }
                    }
                }
            }
        }
        return names;
    }

    /**
     * Every native method of the bridged classes, five entries each: the
     * class, the name, the JNI signature, the short and the long JNI name.
     * Classes are loaded but not initialised.
     */
    public static Object[] natives() throws IOException {
        List<Object> out = new ArrayList<>();
        ClassLoader loader = ClassLoader.getSystemClassLoader();
        for (String name : classNames()) {
            Class<?> c;
            Method[] methods;
            try {
                c = Class.forName(name, false, loader);
                methods = c.getDeclaredMethods();
            } catch (Throwable t) {
                continue;
            }
            for (Method m : methods) {
                if (!Modifier.isNative(m.getModifiers())) {
                    continue;
                }
                String sig = signature(m);
                String shortName = "Java_" + mangle(c.getName().replace('.', '/')) + "_" + mangle(m.getName());
                String params = sig.substring(1, sig.indexOf(')'));
                out.add(c);
                out.add(m.getName());
                out.add(sig);
                out.add(shortName);
                out.add(shortName + "__" + mangle(params));
            }
        }
        return out.toArray();
    }

    static String signature(Method m) {
        StringBuilder b = new StringBuilder("(");
        for (Class<?> p : m.getParameterTypes()) {
            b.append(p.descriptorString());
        }
        return b.append(')').append(m.getReturnType().descriptorString()).toString();
    }

    /** The JNI name mangling of a class name (with '/'), method name or parameter list. */
    public static String mangle(String s) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c == '/') {
                b.append('_');
            } else if (c == '_') {
                b.append("_1");
            } else if (c == ';') {
                b.append("_2");
            } else if (c == '[') {
                b.append("_3");
            } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                b.append(c);
            } else {
                b.append(String.format("_0%04x", (int) c));
            }
        }
        return b.toString();
    }

    /** One type code per parameter: the primitive's descriptor letter, or L. */
    public static String parameterCodes(Executable e) {
        StringBuilder b = new StringBuilder();
        for (Class<?> p : e.getParameterTypes()) {
            b.append(p.isPrimitive() ? p.descriptorString().charAt(0) : 'L');
        }
        return b.toString();
    }

    /** Bytes per element of a primitive array. */
    public static int elementSize(Object array) {
        Class<?> t = array.getClass().getComponentType();
        if (t == boolean.class || t == byte.class) {
            return 1;
        }
        if (t == char.class || t == short.class) {
            return 2;
        }
        if (t == int.class || t == float.class) {
            return 4;
        }
        return 8;
    }
}
