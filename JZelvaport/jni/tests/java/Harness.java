// The natives of the test harness (libkvtjniharness.so).
public final class Harness {
  static { System.loadLibrary("kvtjniharness"); }
  private Harness() {}

  // The fake library: the next answer of an operation (status, then the
  // bytes of each out-argument), its log (one call a line), and a reset.
  public static native void answer(String name, int status, byte[][] outs);
  public static native String log();
  public static native void reset();
  public static native boolean isFake();

  // An auto-advancing fake clock until the case ends, and what was slept through it.
  public static native void fakeClock();
  public static native long sleptMs();

  // The process's standard output (the bridge's trace) between the calls.
  public static native void captureStdout();
  public static native String capturedStdout();

  // The real library's attribute list of a page, raw; null when refused.
  public static native byte[] list(String page, byte[] host, byte[] wwn);

  // A record operation of the real library: the record after the call
  // ('in' its bytes before); null when it fails.
  public static native byte[] record(String operation, byte[] host, byte[] wwn, byte[] in);

  // A CIM host put in the real library's host table, the password read
  // from the owner-only file 'secretFile': its 8-byte host address; null
  // when the library refuses it.
  public static native byte[] cimHost(String address, int port, String user, String nameSpace, String secretFile);
}
