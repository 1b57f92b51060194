// One firmware module's log settings: read (the setter records) or to be
// written (the fields through the getters).
public class VKEventLogModuleInfo {
  public Object[] values;
  public String name = "";
  // UART, RAM, NVRAM, TFTP: port mask, function mask, trace level.
  public int[] v = new int[12];
  public boolean throwing;
  public VKEventLogModuleInfo() {}
  public void setVKEventLogModuleInfo(String name, int modes, int a, int b, int c, int d, int e, int f, int g, int h,
                                      int i, int j, int k, int l) {
    values = new Object[] {name, modes, a, b, c, d, e, f, g, h, i, j, k, l};
    Cases.onSetter(this);
  }
  public String getModuleName() { return name; }
  int get(int i) {
    if (throwing && i == 5) throw new IllegalStateException("getRamTraceLevel");
    return v[i];
  }
  public int getUartPortMask() { return get(0); }
  public int getUartFunctionMask() { return get(1); }
  public int getUartTraceLevel() { return get(2); }
  public int getRamPortMask() { return get(3); }
  public int getRamFunctionMask() { return get(4); }
  public int getRamTraceLevel() { return get(5); }
  public int getNvramPortMask() { return get(6); }
  public int getNvramFunctionMask() { return get(7); }
  public int getNvramTraceLevel() { return get(8); }
  public int getTftpPortMask() { return get(9); }
  public int getTftpFunctionMask() { return get(10); }
  public int getTftpTraceLevel() { return get(11); }
}
