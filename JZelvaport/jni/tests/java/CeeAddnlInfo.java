// The older chip's additional DCB data.
public class CeeAddnlInfo {
  public int[] values;
  public void SetAddnlCeeInfo(int version, int pfc, int dcbxMode) {
    values = new int[] {version, pfc, dcbxMode};
    Cases.onSetter(this);
  }
}
