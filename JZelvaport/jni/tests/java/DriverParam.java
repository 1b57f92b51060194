// A driver parameter of the front end: the reads fill it, a set and a save
// read it. 'throwPair' makes getNameValuePair throw.
public class DriverParam {
  public Object[] values;
  public String name = "";
  public long value;
  public boolean temporary, global, selected, throwPair;
  public String pair = "";

  public DriverParam() {}
  public DriverParam(String pair, boolean selected) { this.pair = pair; this.selected = selected; }
  public void setDriverParam(String name, long current, long def, long low, long high, int dynamic, int export,
                             int type, boolean hex, String help) {
    values = new Object[] {name, current, def, low, high, dynamic, export, type, hex, help};
    Cases.onSetter(this);
  }
  public String getDriverParamName() { return name; }
  public long getDriverParamValue() { return value; }
  public boolean getDriverParamTemporary() { return temporary; }
  public boolean getDriverParamGlobal() { return global; }
  public String getNameValuePair() {
    if (throwPair) throw new IllegalStateException("getNameValuePair");
    return pair;
  }
  public boolean isSelected() { return selected; }
}
