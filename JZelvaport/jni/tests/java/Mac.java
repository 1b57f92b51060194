// Eight bytes whose first six are a MAC address.
public class Mac {
  public final byte[] bytes = new byte[8];
  public byte getMacByte(int i) { return bytes[i]; }
}
