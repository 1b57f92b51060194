// Eight bytes: a WWN or a host address. A case may make getWwnByte throw at
// one index (throwAt) to show what the bridge does with the exception.
public class Wwn {
  public static int throwAt = -1;
  public final byte[] bytes = new byte[8];
  public int macCalls;

  public Wwn() {}
  public Wwn(int... values) {
    for (int i = 0; i < 8 && i < values.length; ++i) bytes[i] = (byte) values[i];
  }
  public byte getWwnByte(int i) {
    if (i == throwAt) throw new IllegalStateException("getWwnByte " + i);
    return bytes[i];
  }
  public int sets;
  public void setWwn(byte[] from) { System.arraycopy(from, 0, bytes, 0, 8); sets++; }
  public Mac getMac() {
    macCalls++;
    Mac mac = new Mac();
    System.arraycopy(bytes, 0, mac.bytes, 0, 8);
    return mac;
  }
  public String hex() { return Cases.hex(bytes); }
}
