// A holder of the front end, as the bridge sees it: the setter records what it got.
public class WakeupParams {
  public Object[] values;
  public int calls;
  public WakeupParams() {}
  public void SetWakeupParams(int[] a0, int a1, int[] a2, int[] a3, int[] a4, int[] a5, int[] a6, int[] a7, int a8) {
    values = new Object[] {a0, a1, a2, a3, a4, a5, a6, a7, a8};
    calls++;
    Cases.onSetter(this);
  }
}
