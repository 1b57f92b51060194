// A holder of the front end, as the bridge sees it: the setter records what it got.
public class HostInfo {
  public Object[] values;
  public int calls;
  public HostInfo() {}
  public void SetHostInfo(String a0, String a1, String a2, String a3, String a4, int a5) {
    values = new Object[] {a0, a1, a2, a3, a4, a5};
    calls++;
    Cases.onSetter(this);
  }
}
