// What the front end asks of a creation, and what it is told back.
public class VportCreateInfo {
  public boolean auto;
  public Wwn wwpn = new Wwn(), wwnn = new Wwn();
  public String name = "vport";
  public Object[] created;
  public VportCreateInfo() {}
  public boolean getAutoCreate() { return auto; }
  public Wwn getVportWwpn() { return wwpn; }
  public Wwn getVportWwnn() { return wwnn; }
  public String getVportName() { return name; }
  public void setVportCreateInfo(Wwn p, Wwn n, boolean a, boolean b, boolean c, boolean d, boolean e, boolean f,
                                 boolean g, boolean h) {
    created = new Object[] {p, n, a, b, c, d, e, f, g, h};
    Cases.onSetter(this);
  }
  public void setVportReadyStatusInfo(boolean a, boolean b, boolean c, boolean d, boolean e, boolean f, boolean g,
                                      boolean h) {}
}
