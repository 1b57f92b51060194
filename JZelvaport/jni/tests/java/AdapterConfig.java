// One half of a port configuration.
import java.util.ArrayList;

public class AdapterConfig {
  public Object[] values;
  public int profileId;
  public ArrayList<Object> ports = new ArrayList<>();
  public void SetAdapterConfig(int profile, boolean sriovAll, boolean bit1, int ports, int functions, int maxFunctions,
                               int iplMaxFunctions, boolean sriovSome) {
    values = new Object[] {profile, sriovAll, bit1, ports, functions, maxFunctions, iplMaxFunctions, sriovSome};
    profileId = profile;
    Cases.onSetter(this);
  }
  public ArrayList<Object> getPortConfigs() { return ports; }
  public int getProfileID() { return profileId; }
  public PortConfig port(int i) { return (PortConfig) ports.get(i); }
}
