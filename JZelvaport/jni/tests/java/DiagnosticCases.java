// The diagnostic tests against the fake library.
import java.util.Arrays;
import java.util.List;

public final class DiagnosticCases {
  static byte[] level(int v) { return Cases.list().u32(0x220, v).bytes(); }
  static byte[] portState(int v) { return Cases.list().u32(0x306, v).bytes(); }

  static DiagnosticTest test(int type) {
    DiagnosticTest t = new DiagnosticTest();
    t.testType = type;
    t.testCycles = 5;
    t.errorAction = 1;
    return t;
  }
  static int run(DiagnosticTest t) { return Cases.jni.JniRunDiagTest(Cases.thisHost(), Cases.port(), t); }

  // The operation a start called (the one log line after the attribute reads).
  static String started() {
    for (String line : Cases.calls())
      if (line.startsWith("RM_Diag")) return line;
    return "";
  }
  static String op(String line) { return line.split(" ")[0]; }

  public static void theDiagnosticLevelChoosesTheVariant() {
    Object[][] rows = {{null, "RM_DiagLoopBackTest", "RM_DiagPciLoopBackTest", "RM_DiagEchoTest"},
                       {0, "RM_DiagLoopBackTest", "RM_DiagPciLoopBackTest", "RM_DiagEchoTest"},
                       {1, "RM_DiagLoopBackTest", "RM_DiagPciLoopBackTest", "RM_DiagEchoTest"},
                       {2, "RM_DiagLoopBackTestV2", "RM_DiagPciLoopBackTestV2", "RM_DiagEchoTestV2"},
                       {3, "RM_DiagLoopBackTestV2", "RM_DiagPciLoopBackTestV2", "RM_DiagEchoTestV2"},
                       {4, "RM_DiagLoopBackTestV3", "RM_DiagPciLoopBackTestV2", "RM_DiagEchoTestV2"},
                       {9, "RM_DiagLoopBackTestV3", "RM_DiagPciLoopBackTestV2", "RM_DiagEchoTestV2"}};
    for (Object[] row : rows) {
      byte[] list = row[0] == null ? Cases.list().bytes() : level((Integer) row[0]);
      for (int k = 1; k <= 3; ++k) {
        Harness.reset();
        int type = new int[] {0, 2, 3, 4}[k];
        Cases.answer("RM_GetHBAAttributes", 0, list);
        Cases.answer("RM_GetPortAttributes", 0, portState(2));
        DiagnosticTest t = test(type);
        t.internalLoopbackFlag = 1;
        Cases.eq(0, run(t), "status of type " + type + " at level " + row[0]);
        Cases.eq(row[k], op(started()), "type " + type + " at level " + row[0]);
      }
    }
  }

  public static void theStartGetsTheTestsArguments() {
    Cases.answer("RM_GetHBAAttributes", 0, level(4));
    Cases.answer("RM_DiagLoopBackTestV3", 0, Cases.le(4, 77));
    DiagnosticTest t = test(2);
    t.internalLoopbackFlag = 1;
    t.infinite = true;
    t.testPattern = "A5A5";
    Cases.eq(0, run(t), "status");
    Cases.check(started().contains(" type=1 count=5 stop=1 infinite=1 pattern=A5A5 "), started());
    Cases.eq(77, t.testHandle, "handle");
    Cases.eq(0, Cases.calls("RM_GetPortAttributes").size(), "no port-state read for an internal loopback");
    String[][] rows = {{"8", "2"}, {"9", "3"}, {"10", "4"}, {"11", "0"}};
    for (String[] row : rows) {
      Harness.reset();
      Cases.answer("RM_GetHBAAttributes", 0, level(1));
      Cases.eq(0, run(test(Integer.parseInt(row[0]))), "status");
      Cases.check(started().startsWith("RM_DiagLoopBackTestV3 ") && started().contains(" type=" + row[1] + " "),
                  "type " + row[0] + ": " + started());
    }
  }

  public static void aPatternIsCutTo15AndNullIsNone() {
    Cases.answer("RM_GetHBAAttributes", 0, level(2));
    DiagnosticTest t = test(3);
    t.testPattern = "0123456789ABCDEFGHIJ";
    Cases.eq(0, run(t), "status");
    Cases.check(started().contains(" pattern=0123456789ABCDE "), started());
    Harness.reset();
    Cases.answer("RM_GetHBAAttributes", 0, level(2));
    t.testPattern = null;
    Cases.eq(0, run(t), "status");
    Cases.check(started().contains(" pattern=(null) "), started());
  }

  public static void theOtherStarts() {
    Object[][] rows = {{1, "RM_DiagRunPOST"}, {12, "RM_DiagMDIOSelfTest"}, {13, "RM_DiagRunTDR"}};
    for (Object[] row : rows) {
      Harness.reset();
      Cases.answer((String) row[1], 0, Cases.le(4, 5));
      DiagnosticTest t = test((Integer) row[0]);
      Cases.eq(0, run(t), "status");
      Cases.eq(row[1], op(started()), "operation");
      Cases.eq(5, t.testHandle, "handle");
    }
    Cases.check(Cases.calls("RM_DiagRunTDR").get(0).contains(" scratch "), "the TDR scratch word");
  }

  public static void typesWithoutAStartGiveHandle0() {
    for (int type : new int[] {5, 6, 7, 0, 14, -1}) {
      Harness.reset();
      DiagnosticTest t = test(type);
      Cases.eq(0, run(t), "status of type " + type);
      Cases.eq(0, t.testHandle, "handle of type " + type);
      Cases.eq("", started(), "started");
      Cases.eq(1, Cases.calls("RM_GetHBAAttributes").size(), "attribute read");
    }
    Harness.reset();
    Cases.answer("RM_GetHBAAttributes", 191);
    DiagnosticTest t = test(6);
    Cases.eq(191, run(t), "a failing attribute read");
    Cases.eq(0, t.handleSets, "handle sets");
  }

  public static void aPlugLoopbackOrEchoNeedsALink() {
    for (int type : new int[] {2, 4}) {
      for (int state : new int[] {1, 3, 6, 7}) {
        Harness.reset();
        Cases.answer("RM_GetPortAttributes", 0, portState(state));
        DiagnosticTest t = test(type);
        Cases.eq(253, run(t), "type " + type + " state " + state);
        Cases.eq("", started(), "started");
        Cases.eq(0, t.handleSets, "handle sets");
      }
      Harness.reset();
      Cases.answer("RM_GetPortAttributes", 0, Cases.list().bytes());
      Cases.eq(1004, run(test(type)), "no port state");
      Harness.reset();
      Cases.answer("RM_GetPortAttributes", 0, portState(5));
      Cases.eq(0, run(test(type)), "diagnostics state");
      Cases.eq(2048, Integer.parseInt(Cases.calls("RM_GetPortAttributes").get(0).split("size=")[1].split(" ")[0]), "buffer");
    }
  }

  public static void anEchoGoesToItsTarget() {
    DiagnosticTest t = test(4);
    t.echoTarget = new Wwn(0x21, 0, 0, 0x1b, 0x32, 0x99, 0x88, 0x77);
    Cases.answer("RM_GetPortAttributes", 0, portState(2));
    Cases.eq(0, run(t), "status");
    Cases.check(started().contains(" to=2100001b32998877 "), started());
    Harness.reset();
    t.echoTarget = null;
    Cases.answer("RM_GetPortAttributes", 0, portState(2));
    Cases.eq(1002, run(t), "no target");
    Cases.eq("", started(), "started");
  }

  public static void aFailingStartLeavesTheHandle() {
    Cases.answer("RM_DiagRunPOST", 60);
    DiagnosticTest t = test(1);
    Cases.eq(60, run(t), "status");
    Cases.eq(0, t.handleSets, "handle sets");
  }

  public static void aThrowingGetterIs1002() {
    for (String getter : new String[] {"getTestType", "getTestCycles", "getErrorAction", "getInternalLoopbackFlag",
                                       "getTestPattern", "isInfinite", "setTestHandle"}) {
      Harness.reset();
      DiagnosticTest t = test(1);
      t.throwIn = getter;
      Cases.eq(1002, run(t), getter);
    }
  }

  static byte[] results(int... words) {
    Cases.Record r = new Cases.Record(48);
    for (int i = 0; i < words.length; ++i) r.u32(4 * i, words[i]);
    return r.bytes();
  }

  public static void pollingHandsTheWordsInTheirOrder() {
    DiagnosticTest t = test(2);
    t.testHandle = 12;
    Cases.answer("RM_DiagGetResults", 60, results(2, 2, 5, 3, 400, 0, 11, 1, 7, 8, 9, 0));
    Cases.eq(60, Cases.jni.JniGetDiagTestStatus(Cases.thisHost(), Cases.port(), t), "running");
    Cases.eq(new int[] {2, 400, 0, 3, 1, 11, 7, 8}, t.status, "words 1, 4, 5, 3, 7, 6, 8, 9");
    Cases.check(Cases.calls("RM_DiagGetResults").get(0).contains(" id=12 "), "handle");
    t.status = null;
    Cases.answer("RM_DiagGetResults", 190);
    Cases.eq(190, Cases.jni.JniGetDiagTestStatus(Cases.thisHost(), Cases.port(), t), "refused");
    Cases.eq(null, t.status, "untouched");
  }

  public static void aTdrTestFillsItsPairsOnceEnded() {
    DiagnosticTest t = test(13);
    Cases.answer("RM_DiagGetResults", 60, results(13, 2));
    Cases.eq(60, Cases.jni.JniGetDiagTestStatus(Cases.thisHost(), Cases.port(), t), "running");
    Cases.eq(null, t.tdrStatus, "untouched while running");
    Cases.eq(null, t.status, "no setStatus");
    Cases.answer("RM_DiagGetResults", 0, results(13, 6, 0, 0, 0, 0, 0x09030200, 150, 250, 350, 450, 0));
    Cases.eq(0, Cases.jni.JniGetDiagTestStatus(Cases.thisHost(), Cases.port(), t), "ended");
    Cases.eq(Arrays.asList(6, (byte) 0, (byte) 2, (byte) 3, (byte) 9, 150, 250, 350, 450), Arrays.asList(t.tdrStatus), "pairs");
  }

  public static void cancelsReturnAsTheirMethodsSay() {
    DiagnosticTest t = test(1);
    t.testHandle = 3;
    Cases.answer("RM_DiagCancelDiagnostic", 190);
    Cases.eq(0, Cases.jni.JniCancelDiagTest(Cases.thisHost(), Cases.port(), t), "test cancel");
    DPortTest d = new DPortTest();
    d.testHandle = 4;
    Cases.answer("RM_DiagCancelDiagnostic", 190);
    Cases.eq(190, Cases.jni.JniCancelDPortTest(Cases.thisHost(), Cases.port(), d), "D_Port cancel");
    List<String> cancels = Cases.calls("RM_DiagCancelDiagnostic");
    Cases.check(cancels.get(0).contains(" id=3 ") && cancels.get(1).contains(" id=4 "), cancels.toString());
  }

  static byte[] dport(int state, int finalStatus, int result, int phaseCount) {
    Cases.Record r = new Cases.Record(512).u32(4, state).u32(20, finalStatus).u8(48, result).u8(49, phaseCount)
        .u32(52, 900).u32(56, 12).u16(60, 2112).u16(62, 36);
    r.u32(64, (210 << 8) | 0).u32(68, 1500);                        // a latency
    r.u32(76, (1 << 16) | (213 << 8) | 2).u32(80, 0x5).u32(84, 0x10000000L);  // error sets
    return r.bytes();
  }

  public static void aDPortTestRunsAndReportsItsPhases() {
    DPortTest d = new DPortTest();
    Cases.answer("RM_DiagDPortTest", 0, Cases.le(4, 21));
    Cases.eq(0, Cases.jni.JniRunDPortTest(Cases.thisHost(), Cases.port(), d), "start");
    Cases.eq(21, d.testHandle, "handle");
    Cases.check(Cases.calls("RM_DiagDPortTest").get(0).contains(" mode=0 "), "mode");

    Cases.answer("RM_DiagGetResultsDPort", 60, dport(2, 0, 48, 2));
    Cases.eq(0, Cases.jni.JniGetDPortTestStatus(Cases.thisHost(), Cases.port(), d), "running");
    Cases.eq(32, d.phases.length, "phases");
    DPortPhase p0 = d.phases[0], p1 = d.phases[1], p31 = d.phases[31];
    Cases.eq(Arrays.asList(210, 0, 1500, -1, -1), Arrays.asList(p0.phase, p0.result, p0.latency, p0.localErrors, p0.remoteErrors), "a latency phase");
    Cases.eq(Arrays.asList(213, 2, -1, 5, 0x10000000), Arrays.asList(p1.phase, p1.result, p1.latency, p1.localErrors, p1.remoteErrors), "an error-set phase");
    Cases.eq(Arrays.asList(0, 0, 0, -1, -1), Arrays.asList(p31.phase, p31.result, p31.latency, p31.localErrors, p31.remoteErrors), "an empty phase");
    Cases.eq(new int[] {60, 48, 2112, 36, 900, 12}, d.update, "running: the result byte");

    Object[][] ended = {{6, 0, 0}, {6, 3, 1}, {4, 0, 4}, {5, 0, 5}};
    for (Object[] row : ended) {
      Cases.answer("RM_DiagGetResultsDPort", 0, dport((Integer) row[0], (Integer) row[1], 99, 2));
      Cases.eq(0, Cases.jni.JniGetDPortTestStatus(Cases.thisHost(), Cases.port(), d), "ended");
      Cases.eq(row[2], d.update[1], "result of state " + row[0] + " status " + row[1]);
    }
    d.update = null;
    d.phases = null;
    Cases.answer("RM_DiagGetResultsDPort", 190);
    Cases.eq(0, Cases.jni.JniGetDPortTestStatus(Cases.thisHost(), Cases.port(), d), "refused fetch");
    Cases.eq(new int[] {190, 1, -1, -1, -1, -1}, d.update, "refused: its status");
    Cases.eq(null, d.phases, "no phases");
  }

  public static void aDPortStartThatFailsLeavesTheHandle() {
    DPortTest d = new DPortTest();
    Cases.answer("RM_DiagDPortTest", 2);
    Cases.eq(2, Cases.jni.JniRunDPortTest(Cases.thisHost(), Cases.port(), d), "status");
    Cases.eq(-1, d.testHandle, "handle");
    d.throwIn = "getTestHandle";
    Cases.eq(1002, Cases.jni.JniGetDPortTestStatus(Cases.thisHost(), Cases.port(), d), "a throwing handle read");
    Cases.eq(0, Cases.calls("RM_DiagGetResultsDPort").size(), "fetches");
  }

  public static void theNvpGoesToTheLibrary() {
    Cases.eq(0, Cases.jni.JniDiagSetNvp(Cases.thisHost(), Cases.port(), new GenericInt(69)), "status");
    Cases.check(Cases.calls("RM_DiagSetNVP").get(0).contains(" nvp=69 "), "value");
    GenericInt bad = new GenericInt(1);
    bad.throwing = true;
    Cases.eq(1002, Cases.jni.JniDiagSetNvp(Cases.thisHost(), Cases.port(), bad), "a throwing getter");
    Cases.eq(1, Cases.calls("RM_DiagSetNVP").size(), "library calls");
  }
}
