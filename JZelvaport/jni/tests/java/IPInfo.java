// An address as the front end keeps it; 'throwIn' names a getter that throws.
public class IPInfo {
  public final byte[] address = new byte[16];
  public int port, version;
  public String throwIn = "";
  public IPInfo(int version, int port, int... bytes) {
    this.version = version;
    this.port = port;
    for (int i = 0; i < bytes.length && i < 16; ++i) address[i] = (byte) bytes[i];
  }
  public byte getIpAddressByte(int i) { return address[i]; }
  public int getPort() {
    if (throwIn.equals("getPort")) throw new IllegalStateException("getPort");
    return port;
  }
  public int getIpVersion() {
    if (throwIn.equals("getIpVersion")) throw new IllegalStateException("getIpVersion");
    return version;
  }
}
