public class CeeLLDPInfo extends CeeSection {
  public boolean tx, portDesc, sysDesc, sysName, sysCap, rx;
  public CeeLLDPInfo(boolean tx, boolean portDesc, boolean sysDesc, boolean sysName, boolean sysCap, boolean rx) {
    this.tx = tx; this.portDesc = portDesc; this.sysDesc = sysDesc; this.sysName = sysName; this.sysCap = sysCap;
    this.rx = rx;
  }
  public boolean isTransmitEnabled() { return tx; }
  public boolean isTransmitPortDescEnabled() { return portDesc; }
  public boolean isTransmitSystemDescEnabled() { return sysDesc; }
  public boolean isTransmitSystemNameEnabled() { return sysName; }
  public boolean isTransmitSystemCapEnabled() { return sysCap; }
  public boolean isReceiveEnabled() { return rx; }
}
