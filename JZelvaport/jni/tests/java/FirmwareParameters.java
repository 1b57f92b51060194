// One firmware parameter as the front end lists it.
public class FirmwareParameters {
  public Object[] values;
  public FirmwareParameters() {}
  public void setFirmwareParams(String name, int kind, int value) {
    values = new Object[] {name, kind, value};
    Cases.onSetter(this);
  }
}
