// The port configuration page of an adapter: the adapter-wide values, the
// active and the configured half, and the profile list.
import java.util.ArrayList;

public class AdapterConfigInfo {
  public Object[] values;
  public AdapterConfig active = new AdapterConfig(), reboot = new AdapterConfig();
  public ArrayList<Object> profiles = new ArrayList<>();
  public void SetAdapterConfigInfo(int version, int minPorts, int maxPorts, int maxFcoe, int maxIscsi, boolean mixed,
                                   boolean concurrent, boolean storage, boolean bit4, boolean bit5, int[] pairs,
                                   boolean reboot, boolean roce) {
    values = new Object[] {version, minPorts, maxPorts, maxFcoe, maxIscsi, mixed, concurrent, storage, bit4, bit5,
                           pairs, reboot, roce};
    Cases.onSetter(this);
  }
  public AdapterConfig getActiveConfig() { return active; }
  public AdapterConfig getRebootConfig() { return reboot; }
  public ArrayList<Object> getProfileList() { return profiles; }
  public boolean rebootRequired() { return (Boolean) values[11]; }
}
