package nuv.net.rapi;

public class RapiException extends Exception {
    private static final long serialVersionUID = 1L;

    public RapiException() {
        super();
    }

    public RapiException(String message) {
        super(message);
    }
}
