// The older chip's ETS priority groups as read.
public class FcoePgGetInfo {
  public Object[] values;
  public void SetFcoePgGetInfo(int max, int sync, int curCount, int cfgCount, byte[] maxBw, byte[] type,
                               byte[] update, byte[] curBitmap, byte[] curBw, byte[] cfgBitmap, byte[] cfgBw) {
    values = new Object[] {max, sync, curCount, cfgCount, maxBw, type, update, curBitmap, curBw, cfgBitmap, cfgBw};
    Cases.onSetter(this);
  }
}
