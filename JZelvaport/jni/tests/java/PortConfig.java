// One port of a configuration half.
import java.util.ArrayList;

public class PortConfig {
  public int mcType;
  public ArrayList<Object> functions = new ArrayList<>();
  public PortConfig() {}
  public void setMCType(int t) { mcType = t; }
  public int getMCType() { return mcType; }
  public ArrayList<Object> getFunctionConfigs() { return functions; }
  public FunctionConfig function(int i) { return (FunctionConfig) functions.get(i); }
}
