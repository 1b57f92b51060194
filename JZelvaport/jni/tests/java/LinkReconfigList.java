// The link configurations of a port: the list's header and its entries in
// the order the bridge added them.
import java.util.ArrayList;
import java.util.List;

public class LinkReconfigList {
  public int[] header;
  public int headerCalls;
  public final List<LinkReconfigEntry> entries = new ArrayList<>();
  public void SetConfigList(int active, int configured, int count) {
    header = new int[] {active, configured, count};
    headerCalls++;
    Cases.onSetter(this);
  }
  public void AddLCEntry(int id, String description, int index) {
    entries.add(new LinkReconfigEntry(id, description, index));
  }
}
