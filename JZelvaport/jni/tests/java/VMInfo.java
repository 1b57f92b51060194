// One virtual machine.
public class VMInfo {
  public Object[] values;
  public VMInfo() {}
  public void setVMInfo(int version, VMHostInfo host, String name, int state, int memory, String guest) {
    values = new Object[] {version, host, name, state, memory, guest};
    Cases.onSetter(this);
  }
}
