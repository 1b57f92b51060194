// A class path without HbaAttributes and with a HbaPortAttributes whose
// setter has another name: 1000 and 1001 before any library call, the
// thread notices still paired.
public final class ClassSetupCases {
  public static void aMissingHolderClassIs1000() {
    Cases.eq(1000, Cases.jni.JniGetAdapterAttributes(Cases.thisHost(), Cases.port(), null, true), "status");
    Cases.eq(0, Cases.calls("RM_GetHBAAttributes").size(), "library calls");
    Cases.eq(1, Cases.calls("RM_NewThread").size(), "RM_NewThread");
    Cases.eq(1, Cases.calls("RM_ThreadExit").size(), "RM_ThreadExit");
  }

  public static void aRenamedSetterIs1001() {
    HbaPortAttributes holder = new HbaPortAttributes();
    Cases.eq(1001, Cases.jni.JniGetAdapterPortAttributes(Cases.thisHost(), Cases.port(), holder, true), "status");
    Cases.eq(0, Cases.calls("RM_GetPortAttributes").size(), "library calls");
    Cases.eq(1, Cases.calls("RM_NewThread").size(), "RM_NewThread");
    Cases.eq(1, Cases.calls("RM_ThreadExit").size(), "RM_ThreadExit");
  }
}
