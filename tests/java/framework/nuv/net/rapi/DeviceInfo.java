package nuv.net.rapi;

/** What Rapi.nativeGetSystemInfo reports of the device. */
public class DeviceInfo {
    public int processorArchitecture;
    public int processorType;
    public int processorLevel;
    public int processorRevision;
    public int osPlatform;
    public int osMajorVersion;
    public int osMinorVersion;

    public DeviceInfo() {}
}
