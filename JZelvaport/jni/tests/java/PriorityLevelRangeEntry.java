// One priority range: its two bounds and its level.
public class PriorityLevelRangeEntry {
  public Object[] values;
  public PriorityLevelRangeEntry() {}
  public void SetPriorityLevelRangeEntry(byte first, byte second, int level) {
    values = new Object[] {first, second, level};
    Cases.onSetter(this);
  }
}
