// A holder of the front end, as the bridge sees it: the setter records what it got.
public class PciRegisters {
  public Object[] values;
  public int calls;
  public PciRegisters() {}
  public void SetPciRegisters(int a0, int a1, int a2, int a3, byte a4, byte a5, byte a6, byte a7, byte a8, byte a9, byte a10, byte a11, int[] a12, int a13, int a14, int a15, int a16, byte a17, byte a18, byte a19, byte a20, byte a21, int[] a22, int a23) {
    values = new Object[] {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23};
    calls++;
    Cases.onSetter(this);
  }
}
