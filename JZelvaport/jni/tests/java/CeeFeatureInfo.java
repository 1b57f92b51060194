// The head of a DCB section.
public class CeeFeatureInfo {
  public int name;
  public boolean enabled, willing, advertise, sync, error;
  public CeeFeatureInfo(int name, boolean enabled, boolean willing, boolean advertise, boolean sync, boolean error) {
    this.name = name; this.enabled = enabled; this.willing = willing; this.advertise = advertise; this.sync = sync;
    this.error = error;
  }
  public int getFeatureName() { return name; }
  public boolean isEnabled() { return enabled; }
  public boolean isWilling() { return willing; }
  public boolean isAdvertise() { return advertise; }
  public boolean isSync() { return sync; }
  public boolean isError() { return error; }
}
