// A virtual port as the front end holds it.
public class VportInfo {
  public Wwn physical = new Wwn(), port = new Wwn(), node, proxy;
  public Object[] info;
  public VportInfo() {}
  public VportInfo(Wwn physical, Wwn port) { this.physical = physical; this.port = port; }
  public void SetVportInfo(int fcId, String name, boolean readOnly) {
    info = new Object[] {fcId, name, readOnly};
    Cases.onSetter(this);
  }
  public void SetVportInfo(Wwn a, Wwn b, Wwn c, Wwn d) {}
  public void SetPortWWN(Wwn w) { port = w; }
  public void SetNodeWWN(Wwn w) { node = w; }
  public void SetProxyAddress(Wwn w) { proxy = w; }
  public Wwn getPhysicalPortWWN() { return physical; }
  public Wwn getPortWWN() { return port; }
}
