// Diagnostics against the real library: this host's lab and the agent's
// port whose link is down (the properties of LabCases).
public final class DiagnosticLabCases {
  public static void aPlugLoopbackOrEchoOnALinkDownStartsNothing() {
    Wwn down = LabCases.wwn("kvt.agent.down");
    for (int type : new int[] {2, 4}) {
      DiagnosticTest t = new DiagnosticTest();
      t.testType = type;
      t.echoTarget = LabCases.wwn("kvt.agent.wwn");
      Cases.eq(253, Cases.jni.JniRunDiagTest(LabCases.agent(), down, t), "type " + type);
      Cases.eq(0, t.handleSets, "handle sets");
    }
  }

  public static void aPostRunsToItsEnd() throws InterruptedException {
    Wwn port = LabCases.wwn("kvt.wwn");
    DiagnosticTest t = new DiagnosticTest();
    t.testType = 1;
    Cases.eq(0, Cases.jni.JniRunDiagTest(Cases.thisHost(), port, t), "start");
    Cases.eq(1, t.handleSets, "handle sets");
    int status = 60, polls = 0;
    // The test runs on the library's workers: poll as the front end does, bounded.
    while (status == 60 && polls++ < 5000) {
      status = Cases.jni.JniGetDiagTestStatus(Cases.thisHost(), port, t);
      if (status == 60) Thread.sleep(2);
    }
    Cases.eq(0, status, "the end of the test");
    Cases.eq(6, t.status[0], "state complete");
  }

  // The states pass unchanged; the library numbers them 2 off, 3 on.
  public static void theBeaconSwitchedOnReadsOn() {
    Wwn port = LabCases.wwn("kvt.wwn");
    for (int state : new int[] {3, 2}) {
      Cases.eq(0, Cases.jni.JniChangeBeaconState(Cases.thisHost(), port, new GenericInt(state)), "switch to " + state);
      GenericInt read = new GenericInt(0);
      Cases.eq(0, Cases.jni.JniGetBeaconState(Cases.thisHost(), port, read), "get");
      Cases.eq(state, read.value, "state");
    }
  }
}
