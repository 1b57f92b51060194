// What every DCB section of the front end carries: the modified flag the
// bridge reads and the commit status it writes.
public class CeeSection {
  public boolean modified;
  public Integer commitStatus;
  public boolean isModified() { return modified; }
  public void setCommitStatus(int status) {
    commitStatus = status;
    Cases.onSetter(this);
  }
}
