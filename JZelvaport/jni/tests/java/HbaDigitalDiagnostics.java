// A port's transceiver data as the front end shows it.
public class HbaDigitalDiagnostics {
  public Object[] values;
  public HbaDigitalDiagnostics() {}
  public void SetDigitalDiagnostics(String vendor, String serial, String date, String part, String revision,
                                    int[] oui, int id, int extId, int connector, long wavelength, int speed,
                                    float tx, float rx, float voltage, float temperature, float bias,
                                    boolean idValid, boolean diag, boolean vendorValid, int version) {
    values = new Object[] {vendor, serial, date, part, revision, oui, id, extId, connector, wavelength, speed, tx,
                           rx, voltage, temperature, bias, idValid, diag, vendorValid, version};
    Cases.onSetter(this);
  }
}
