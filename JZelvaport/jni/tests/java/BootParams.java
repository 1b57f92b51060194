// The boot settings of one boot type. The read side's getters hand out one
// BootParam per parameter ('missing' names one that answers null); the
// write side answers value(name) for the pending value, -1 otherwise
// (isAdapterBootEnabled selects the pending value with false).
import java.util.ArrayList;
import java.util.HashMap;
import java.util.Map;

public class BootParams {
  public final Map<String, BootParam> read = new HashMap<>();
  public final Map<String, Integer> pending = new HashMap<>();
  public final ArrayList<Object> devices = new ArrayList<>();
  public Boolean configured;
  public String missing = "";

  public BootParams() {
    for (int i = 0; i < 8; ++i) devices.add(new BootDeviceParams());
  }
  private BootParam p(String name) {
    if (name.equals(missing)) return null;
    return read.computeIfAbsent(name, k -> new BootParam());
  }
  private int v(String name, boolean select, boolean pendingWhen) {
    return select == pendingWhen ? pending.getOrDefault(name, 0) : -1;
  }

  public void setBootParamsX86(boolean a, boolean b, int c, int d, int e, int f, boolean g, int h, boolean i,
                               boolean j, boolean k, boolean l) {}
  public void setBootParamsEfi(boolean a, boolean b, int c, int d, int e, int f, int g, int h, int i, int j) {}
  public void setBootParamsOpenBoot(boolean a, boolean b, int c, int d, int e, int f, boolean g) {}
  public void setConfigured(boolean c) { configured = c; }
  public BootParam getAdapterBootEnabled() { return p("adapterBoot"); }
  public BootParam getBootFromSanEnabled() { return p("bootFromSan"); }
  public BootParam getDefaultAlpa() { return p("defaultAlpa"); }
  public BootParam getPlogiRetryTimer() { return p("plogiRetryTimer"); }
  public BootParam getTopology() { return p("topology"); }
  public BootParam getLinkSpeed() { return p("linkSpeed"); }
  public BootParam getAutoBootSectorEnabled() { return p("autoBootSector"); }
  public BootParam getAutoScan() { return p("autoScan"); }
  public BootParam getEdd30Enabled() { return p("edd30"); }
  public BootParam getEnvVarEnabled() { return p("envVar"); }
  public BootParam getSpinupDelayEnabled() { return p("spinupDelay"); }
  public BootParam getStartUnitCommandEnabled() { return p("startUnit"); }
  public BootParam getBootTargetScan() { return p("bootTargetScan"); }
  public BootParam getDevicePathSelection() { return p("devicePathSelection"); }
  public BootParam getMaxLunsPerTarget() { return p("maxLuns"); }
  public BootParam getResetDelayTimer() { return p("resetDelayTimer"); }
  public BootParam getSfsEnabled() { return p("sfs"); }
  public ArrayList<Object> getBootDevices() { return devices; }

  public boolean isAdapterBootEnabled(boolean s) { return v("adapterBoot", s, false) == 1; }
  public boolean isBootFromSanEnabled(boolean s) { return v("bootFromSan", s, true) == 1; }
  public int getTopologyValue(boolean s) { return v("topology", s, true); }
  public int getLinkSpeedValue(boolean s) { return v("linkSpeed", s, true); }
  public int getDefaultAlpaValue(boolean s) { return v("defaultAlpa", s, true); }
  public int getPlogiRetryTimerValue(boolean s) { return v("plogiRetryTimer", s, true); }
  public boolean isAutoBootSectorEnabled(boolean s) { return v("autoBootSector", s, true) == 1; }
  public int getAutoScanValue(boolean s) { return v("autoScan", s, true); }
  public boolean isEdd30Enabled(boolean s) { return v("edd30", s, true) == 1; }
  public boolean isEnvVarEnabled(boolean s) { return v("envVar", s, true) == 1; }
  public boolean isSpinupDelayEnabled(boolean s) { return v("spinupDelay", s, true) == 1; }
  public boolean isStartUnitCommandEnabled(boolean s) { return v("startUnit", s, true) == 1; }
  public int getBootTargetScanValue(boolean s) { return v("bootTargetScan", s, true); }
  public int getDevicePathSelectionValue(boolean s) { return v("devicePathSelection", s, true); }
  public int getMaxLunsPerTargetValue(boolean s) { return v("maxLuns", s, true); }
  public int getResetDelayTimerValue(boolean s) { return v("resetDelayTimer", s, true); }
  public boolean isSfsEnabled(boolean s) { return v("sfs", s, true) == 1; }
}
