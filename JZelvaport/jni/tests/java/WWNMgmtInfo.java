// The WWN management state of a port as the front end holds it.
public class WWNMgmtInfo {
  public Object[] read;
  public Integer change;
  public int reads;
  public WWNMgmtInfo() {}
  public void setWWNMgmtReadInfo(Wwn a, Wwn b, Wwn c, Wwn d, Wwn e, Wwn f, Wwn g, Wwn h, Wwn i, Wwn j,
                                 boolean runningVolatile, boolean pending, boolean pendingVolatile,
                                 boolean reboot, boolean reset, boolean volatileSupported, int status) {
    read = new Object[] {a, b, c, d, e, f, g, h, i, j, runningVolatile, pending, pendingVolatile, reboot, reset,
                         volatileSupported, status};
    reads++;
    Cases.onSetter(this);
  }
  public void setWWNMgmtChangeInfo(int status) { change = status; Cases.onSetter(this); }
}
