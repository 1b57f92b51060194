// The virtualization host of a port's host.
public class VMHostInfo {
  public String name = "", version = "", url = "";
  public Long upTime;
  public int syncs;
  public VMHostInfo() {}
  public VMHostInfo(String name, String version, String url, Long upTime) {
    this.name = name;
    this.version = version;
    this.url = url;
    this.upTime = upTime;
  }
  public void setVirtualServerName(String s) { name = s; }
  public void setVirtualServerversion(String s) { version = s; }
  public void setMgmtURL(String s) { url = s; }
  public void setUpTime(Long t) { upTime = t; }
  public void sync(VMHostInfo from) {
    name = from.name;
    version = from.version;
    url = from.url;
    upTime = from.upTime;
    syncs++;
    Cases.onSetter(this);
  }
}
