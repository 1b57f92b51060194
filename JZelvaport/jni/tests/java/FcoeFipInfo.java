// The older chip's FIP settings: read (the setter records) and written
// (the getters; 'throwIn' names one that throws).
public class FcoeFipInfo {
  public Object[] values;
  public int version = 1, fcMap, vlanId;
  public byte fipMode, supported, preferred;
  public byte[] fabric = new byte[8], sw = new byte[8];
  public String throwIn = "";
  void maybe(String name) { if (throwIn.equals(name)) throw new IllegalStateException(name); }
  public void SetFcoeFipInfo(int version, int fcMap, int vlan, byte supported, byte preferred, byte mode, byte[] fabric,
                             byte[] sw) {
    values = new Object[] {version, fcMap, vlan, supported, preferred, mode, fabric, sw};
    Cases.onSetter(this);
  }
  public byte getFipMode() { maybe("getFipMode"); return fipMode; }
  public byte getSupportedAddrMode() { maybe("getSupportedAddrMode"); return supported; }
  public byte getPreferredAddrMode() { maybe("getPreferredAddrMode"); return preferred; }
  public byte getSwitchNameByte(int i) { return sw[i]; }
  public byte getFabricNameByte(int i) { return fabric[i]; }
  public int getFcMap() { maybe("getFcMap"); return fcMap; }
  public int getVersion() { maybe("getVersion"); return version; }
  public int getVlanId() { maybe("getVlanId"); return vlanId; }
}
