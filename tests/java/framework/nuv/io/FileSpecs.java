package nuv.io;

/** What a listing knows of one file. */
public class FileSpecs {
    public String name;
    public File parent;
    public boolean isDirectory;
    public boolean exists;
    public boolean isSymbolicLink;
    public int flagsAndPermissions;
    public long length;
    public long modifiedTime;

    public FileSpecs() {}
}
