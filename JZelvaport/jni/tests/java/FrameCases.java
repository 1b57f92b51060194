// The frame every method shares, shown on the adapter page (fake library).
public final class FrameCases {
  static final String U = "Unknown";

  public static void loadingStartsTheLibraryOnce() {
    int starts = 0;
    for (String line : Cases.loadLog.split("\n"))
      if (line.startsWith("RM_InitLib")) ++starts;
    Cases.eq(1, starts, "RM_InitLib calls while loading");
  }

  public static void anExceptionWhileTheAddressesAreReadIs1002() {
    for (int at : new int[] {0, 3, 7}) {
      Wwn.throwAt = at;
      HbaAttributes holder = new HbaAttributes();
      Cases.eq(1002, Cases.jni.JniGetAdapterAttributes(Cases.thisHost(), Cases.port(), holder, false), "status");
      Cases.eq(0, Cases.calls("RM_GetHBAAttributes").size(), "library calls");
      Cases.eq(0, holder.calls, "setter calls");
    }
  }

  public static void theThreadFlagAnnouncesTheThreadOnce() {
    Cases.answer("RM_GetHBAAttributes", 191);
    Cases.eq(191, Cases.jni.JniGetAdapterAttributes(Cases.thisHost(), Cases.port(), new HbaAttributes(), true), "status");
    Cases.eq(1, Cases.calls("RM_NewThread").size(), "RM_NewThread");
    Cases.eq(1, Cases.calls("RM_ThreadExit").size(), "RM_ThreadExit");
    java.util.List<String> all = Cases.calls();
    Cases.check(all.get(0).startsWith("RM_NewThread") && all.get(all.size() - 1).startsWith("RM_ThreadExit"),
                "the notices frame the call: " + all);
    Harness.reset();
    Cases.eq(0, Cases.jni.JniGetAdapterAttributes(Cases.thisHost(), Cases.port(), new HbaAttributes(), false), "status");
    Cases.eq(0, Cases.calls("RM_NewThread").size() + Cases.calls("RM_ThreadExit").size(), "notices without the flag");
  }

  public static void theAddressBytesReachTheLibraryUnchanged() {
    Wwn[] hosts = {Cases.thisHost(), Cases.agent(23333, 127, 0, 0, 2), new Wwn(0xFE, 0xAE, 0, 0, 1, 2, 3, 4)};
    for (Wwn host : hosts) {
      Harness.reset();
      Cases.jni.JniGetAdapterAttributes(host, Cases.port(), new HbaAttributes(), false);
      String line = Cases.calls("RM_GetHBAAttributes").get(0);
      Cases.check(line.startsWith("RM_GetHBAAttributes " + host.hex() + " " + Cases.port().hex() + " size=4096 "), line);
    }
  }

  public static void theEntryTraceFollowsTheDebugFlag() {
    Cases.jni.JniSetJniDebugMode(1);
    Harness.captureStdout();
    Cases.jni.JniGetAdapterAttributes(Cases.thisHost(), Cases.port(), new HbaAttributes(), false);
    String on = Harness.capturedStdout();
    Cases.jni.JniSetJniDebugMode(0);
    Cases.check(on.startsWith(" JNI: Java_MgmtcoreJni_JniGetAdapterAttributes()\n"), "debug on: " + on);
    Harness.captureStdout();
    Cases.jni.JniGetAdapterAttributes(Cases.thisHost(), Cases.port(), new HbaAttributes(), false);
    Cases.eq("", Harness.capturedStdout(), "debug off");
  }

  public static void aNullHolderIs1002BeforeTheLibrary() {
    Cases.eq(1002, Cases.jni.JniGetAdapterAttributes(Cases.thisHost(), Cases.port(), null, false), "status");
    Cases.eq(0, Cases.calls("RM_GetHBAAttributes").size(), "library calls");
  }

  public static void anExceptionInTheSetterIs1002() {
    Cases.throwInSetter = true;
    Cases.eq(1002, Cases.jni.JniGetAdapterAttributes(Cases.thisHost(), Cases.port(), new HbaAttributes(), false), "status");
  }
}
