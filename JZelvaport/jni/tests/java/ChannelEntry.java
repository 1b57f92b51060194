// One channel: filled by one of the three setters (which records its name
// and arguments), or read by the getters for a write.
public class ChannelEntry {
  public String setter;
  public Object[] values;
  public Wwn address = new Wwn();
  public int functionType, functionNumber, link, lpvid, innerVlan, minimum = -1, maximum = -1;
  public ChannelEntry() {}
  public static ChannelEntry of(int number, int type, int link, int lpvid, int inner, int min, int max) {
    ChannelEntry e = new ChannelEntry();
    e.functionNumber = number; e.functionType = type; e.link = link; e.lpvid = lpvid; e.innerVlan = inner;
    e.minimum = min; e.maximum = max;
    return e;
  }
  public Wwn getAddress() { return address; }
  public void SetUMCChannelEntry(int number, int type, Wwn address, int link, int lpvid, int min, int max) {
    setter = "UMC";
    values = new Object[] {number, type, address, link, lpvid, min, max};
  }
  public void SetVNICChannelEntry(int number, int type, Wwn address, int link, String name, int inner, int outer,
                                  int min, int max) {
    setter = "VNIC";
    values = new Object[] {number, type, address, link, name, inner, outer, min, max};
  }
  public void SetUFPChannelEntry(int number, int type, Wwn address, int link, String name, int outer, int min,
                                 int max) {
    setter = "UFP";
    values = new Object[] {number, type, address, link, name, outer, min, max};
  }
  public int getFunctionType() { return functionType; }
  public int getFunctionNumber() { return functionNumber; }
  public int getLogicalLinkStatus() { return link; }
  public int getLpvid() { return lpvid; }
  public int getInnerVlanID() { return innerVlan; }
  public int getBandwidthMinimumInt() { return minimum; }
  public int getBandwidthMaximumInt() { return maximum; }
}
