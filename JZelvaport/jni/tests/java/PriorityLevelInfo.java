// The port's fabric priority and its ranges.
import java.util.ArrayList;

public class PriorityLevelInfo {
  public int current = -1;
  public ArrayList<Object> ranges = new ArrayList<>();
  public void setCurrentBwayPriority(int v) { current = v; }
  public ArrayList<Object> getPriorityLevelRangeList() { return ranges; }
}
