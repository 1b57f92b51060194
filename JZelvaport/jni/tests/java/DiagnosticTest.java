// A diagnostic test as the front end describes it; 'throwIn' names a getter
// that throws, and the setters record what the bridge gave.
public class DiagnosticTest {
  public int testType;
  public byte internalLoopbackFlag;
  public Wwn echoTarget = new Wwn();
  public boolean infinite;
  public String testPattern = "";
  public int testCycles = 1;
  public byte errorAction;
  public int testHandle = -1;
  public int handleSets;
  public String throwIn = "";
  public int[] status;
  public Object[] tdrStatus;

  private void maybeThrow(String name) {
    if (throwIn.equals(name)) throw new IllegalStateException(name);
  }
  public int getTestType() { maybeThrow("getTestType"); return testType; }
  public byte getInternalLoopbackFlag() { maybeThrow("getInternalLoopbackFlag"); return internalLoopbackFlag; }
  public Wwn getEchoTarget() { maybeThrow("getEchoTarget"); return echoTarget; }
  public boolean isInfinite() { maybeThrow("isInfinite"); return infinite; }
  public String getTestPattern() { maybeThrow("getTestPattern"); return testPattern; }
  public int getTestCycles() { maybeThrow("getTestCycles"); return testCycles; }
  public byte getErrorAction() { maybeThrow("getErrorAction"); return errorAction; }
  public int getTestHandle() { maybeThrow("getTestHandle"); return testHandle; }
  public void setTestHandle(int h) { maybeThrow("setTestHandle"); testHandle = h; handleSets++; }
  public void setStatus(int a, int b, int c, int d, int e, int f, int g, int h) {
    maybeThrow("setStatus");
    status = new int[] {a, b, c, d, e, f, g, h};
  }
  public void setTDRStatus(int state, byte a, byte b, byte c, byte d, int la, int lb, int lc, int ld) {
    maybeThrow("setTDRStatus");
    tdrStatus = new Object[] {state, a, b, c, d, la, lb, lc, ld};
  }
}
