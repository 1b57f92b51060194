public class CeeDCBXInfo extends CeeSection {
  public boolean enabled;
  public int mode, version, max;
  public CeeDCBXInfo(boolean enabled, int mode, int version, int max) {
    this.enabled = enabled; this.mode = mode; this.version = version; this.max = max;
  }
  public boolean isEnabled() { return enabled; }
  public int getDCBXMode() { return mode; }
  public int getOperatingVersion() { return version; }
  public int getMaxVersion() { return max; }
}
