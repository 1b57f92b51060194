// One int in or out; getValue may be made to throw (throwing).
public class GenericInt {
  public int value;
  public boolean throwing;
  public int sets;
  public GenericInt() {}
  public GenericInt(int v) { value = v; }
  public int getValue() {
    if (throwing) throw new IllegalStateException("getValue");
    return value;
  }
  public void setValue(int v) { value = v; sets++; }
}
