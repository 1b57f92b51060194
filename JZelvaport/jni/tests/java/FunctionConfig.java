// One PCI function of a port.
public class FunctionConfig {
  public Object[] values;
  public int protocol;
  public boolean sriov;
  public FunctionConfig() {}
  public static FunctionConfig of(int protocol, boolean sriov) {
    FunctionConfig f = new FunctionConfig();
    f.protocol = protocol;
    f.sriov = sriov;
    return f;
  }
  public void SetFunctionConfig(int protocol, boolean mayBeNone, boolean nic, boolean roce, boolean iscsi,
                                boolean fcoe, boolean sriov, int number, Wwn mac) {
    values = new Object[] {protocol, mayBeNone, nic, roce, iscsi, fcoe, sriov, number, mac};
    this.protocol = protocol;
    this.sriov = sriov;
    Cases.onSetter(this);
  }
  public int getFunctionProtocol() { return protocol; }
  public boolean isSriovEnabled() { return sriov; }
}
