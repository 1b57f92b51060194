// One boot parameter as the front end shows it.
public class BootParam {
  public Object[] values;
  public void setBootParam(int current, int def, int max, int min) { values = new Object[] {current, def, max, min}; }
  public void setBootParamBoolean(boolean current, boolean def) { values = new Object[] {current, def}; }
}
