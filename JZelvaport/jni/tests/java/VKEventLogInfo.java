// The firmware log configuration of an adapter and its module list.
import java.util.ArrayList;

public class VKEventLogInfo {
  public Object[] values;
  public ArrayList<Object> modules = new ArrayList<>();
  public void setVKEventLogInfo(int maxEntries, int entrySize, String type, int modes) {
    values = new Object[] {maxEntries, entrySize, type, modes};
    Cases.onSetter(this);
  }
  public ArrayList<Object> getFatModuleList() { return modules; }
}
