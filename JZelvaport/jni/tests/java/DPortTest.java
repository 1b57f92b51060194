// A D_Port test of the front end: its handle and what update and
// setTestPhases received.
public class DPortTest {
  public int testHandle = -1;
  public String throwIn = "";
  public int[] update;
  public DPortPhase[] phases;
  private void maybeThrow(String name) {
    if (throwIn.equals(name)) throw new IllegalStateException(name);
  }
  public int getTestHandle() { maybeThrow("getTestHandle"); return testHandle; }
  public void setTestHandle(int h) { maybeThrow("setTestHandle"); testHandle = h; }
  public void update(int rmStatus, int testResult, int frameSize, int frameCount, int linkLattency, int cableLength) {
    maybeThrow("update");
    update = new int[] {rmStatus, testResult, frameSize, frameCount, linkLattency, cableLength};
  }
  public void setTestPhases(DPortPhase[] p) { maybeThrow("setTestPhases"); phases = p; }
}
