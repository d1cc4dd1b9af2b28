package nuvbridge;

/** A fault the test bridge found in the DLL or in the way it was reached. */
public class BridgeError extends Error {
    private static final long serialVersionUID = 1L;

    public BridgeError(String message) {
        super(message);
    }
}
