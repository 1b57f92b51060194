// The older chip's version and DCB values.
public class CeeInfo {
  public Object[] values;
  public void SetCeeInfo(int major, int middle, int minor, char build, int dcx, int curPause, int cfgPause, int curPrio,
                         int cfgPrio, int curCos, int cfgCos, int curUif, int cfgUif) {
    values = new Object[] {major, middle, minor, build, dcx, curPause, cfgPause, curPrio, cfgPrio, curCos, cfgCos,
                           curUif, cfgUif};
    Cases.onSetter(this);
  }
}
