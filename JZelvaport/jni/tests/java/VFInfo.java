// One virtual function of a converged port.
public class VFInfo {
  public Object[] values;
  public VFInfo() {}
  public void setVFInfo(int vlan, int linkState, String rate) {
    values = new Object[] {vlan, linkState, rate};
    Cases.onSetter(this);
  }
}
