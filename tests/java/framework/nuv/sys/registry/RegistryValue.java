package nuv.sys.registry;

/** One registry value as the natives fill it. */
public class RegistryValue {
    public String name;
    /** A String, or a byte[] for binary data. */
    public Object value;
    /** The text of a value whose variables expand. */
    public String expanding;
    public int intValue;

    public RegistryValue() {}
}
