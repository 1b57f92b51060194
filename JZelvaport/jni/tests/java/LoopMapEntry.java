// A holder of the front end, as the bridge sees it: the setter records what it got.
public class LoopMapEntry {
  public Object[] values;
  public int calls;
  public LoopMapEntry() {}
  public void SetLoopMapEntry(byte a0, byte a1) {
    values = new Object[] {a0, a1};
    calls++;
    Cases.onSetter(this);
  }
}
