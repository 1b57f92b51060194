// An FCoE function's FIP settings: read (the setter records) and written
// (the getters; 'throwIn' names one that throws).
public class ZtFcoeFipInfo {
  public Object[] values;
  public int version = 1, ceeVersion, fcMap, cinVlan, cinValid, ceeVlan, ceeValid, ceeFlags;
  public byte[] fabric = new byte[8], sw = new byte[8];
  public boolean ceeChanged, cinChanged;
  public String throwIn = "";
  void maybe(String name) { if (throwIn.equals(name)) throw new IllegalStateException(name); }
  public void SetFcoeFipInfo(int version, int ceeVersion, int fcMap, int cinVlan, int cinValid, int ceeVlan,
                             int ceeValid, byte[] fabric, byte[] sw, int ceeFlags) {
    values = new Object[] {version, ceeVersion, fcMap, cinVlan, cinValid, ceeVlan, ceeValid, fabric, sw, ceeFlags};
    Cases.onSetter(this);
  }
  public byte getFabricNameByte(int i) { return fabric[i]; }
  public byte getSwitchNameByte(int i) { return sw[i]; }
  public int getCEEVlanId() { return ceeVlan; }
  public int getCEEVlanIDValid() { return ceeValid; }
  public int getCeeVersion() { return ceeVersion; }
  public int getFcMap() { maybe("getFcMap"); return fcMap; }
  public int getVersion() { return version; }
  public int getCINVlanId() { return cinVlan; }
  public int getCINVlanIDValid() { return cinValid; }
  public int getCeeFlags() { return ceeFlags; }
  public boolean getCeeChangedFlag() { return ceeChanged; }
  public boolean getCinChangedFlag() { return cinChanged; }
}
