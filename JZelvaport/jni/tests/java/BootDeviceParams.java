// One boot device: the read side records the setter's values, the write
// side answers the pending values ('pending' false answers -1 everywhere).
public class BootDeviceParams {
  public Object[] values;
  public Wwn wwpn = new Wwn();
  public int did, lun, targetId;
  public byte[] lunBytes = new byte[8];
  public void setBootDeviceParamsX86(Wwn w, int d, int l) { values = new Object[] {w, d, l}; }
  public void setBootDeviceParamsEfi(Wwn w, int d, long l) { values = new Object[] {w, d, l}; }
  public void setBootDeviceParamsOpenBoot(Wwn w, int d, int l, byte[] b, int t) {
    values = new Object[] {w, d, l, b.clone(), t};
  }
  public Wwn getTargetWwpn(boolean pending) { return pending ? wwpn : new Wwn(); }
  public int getTargetDid(boolean pending) { return pending ? did : -1; }
  public int getLun(boolean pending) { return pending ? lun : -1; }
  public byte getLunByte(int i, boolean pending) { return pending ? lunBytes[i] : (byte) -1; }
  public byte[] getEightByteLun(boolean pending) { return lunBytes; }
  public int getTargetId(boolean pending) { return pending ? targetId : -1; }
}
