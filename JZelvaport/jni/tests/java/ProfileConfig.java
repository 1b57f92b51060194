// One profile an adapter offers.
public class ProfileConfig {
  public int id;
  public String name;
  public boolean roce, nicOnly;
  public ProfileConfig() {}
  public void SetProfileConfig(int id, String name, boolean roce, boolean nicOnly) {
    this.id = id; this.name = name; this.roce = roce; this.nicOnly = nicOnly;
  }
}
