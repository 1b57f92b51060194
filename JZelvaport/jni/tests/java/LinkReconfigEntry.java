// One link configuration.
public class LinkReconfigEntry {
  public final int id, index;
  public final String description;
  public LinkReconfigEntry(int id, String description, int index) {
    this.id = id;
    this.description = description;
    this.index = index;
  }
}
