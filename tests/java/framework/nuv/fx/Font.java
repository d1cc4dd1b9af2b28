package nuv.fx;

public class Font {
    static {
        System.loadLibrary("java_nuv64");
    }

    public final String name;
    /** 1 bold, 2 italic, 4 underlined, 8 struck out. */
    public final int style;
    public final int size;

    public Font(String name, int style, int size) {
        this.name = name;
        this.style = style;
        this.size = size;
    }

    /** 1 system font, 2 default GUI font, 3 fixed ANSI font; null for anything else. */
    public static native Font loadSystemFont(int which);
}
