// The ETS priority groups to write; 'throwAt' makes the bitmap getter throw.
public class FcoePgInfo {
  public byte[] bitmap = new byte[8], bandwidth = new byte[8];
  public int count = 8;
  public int throwAt = -1;
  public byte getPgBitMap(int i) {
    if (i == throwAt) throw new IllegalStateException("getPgBitMap " + i);
    return bitmap[i];
  }
  public byte getPgBandwidth(int i) { return bandwidth[i]; }
}
