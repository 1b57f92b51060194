// The front end's class of native methods, as far as the bridge's adapter
// pages go (its other natives belong to other groups).
import java.util.ArrayList;

public class MgmtcoreJni {
  public static final int ERROR_JNI_CLASS_SETUP = 1000;
  public static final int ERROR_JNI_METHOD_SETUP = 1001;
  public static final int ERROR_JNI_METHOD_INVOKE = 1002;
  public static final int ERROR_JNI_OBJECT_ALLOC = 1003;
  public static final int ERROR_JNI_ATTRIBUTE_NOT_FOUND = 1004;

  static { System.loadLibrary("Mgmtcorejni"); }

  public native int JniSetJniDebugMode(int mode);

  // attributes and statistics
  public native int JniGetServerAttributes(Wwn host, Wwn port, HostInfo info);
  public native int JniGetAdapterAttributes(Wwn host, Wwn port, HbaAttributes attributes, boolean thread);
  public native int JniGetAdapterPortAttributes(Wwn host, Wwn port, HbaPortAttributes attributes, boolean thread);
  public native int JniGetPortStatistics(Wwn host, Wwn port, HbaPortStatistics statistics, boolean thread);
  public native int JniResetPortStatistics(Wwn host, Wwn port);
  public native int JniClear10GBaseTCounters(Wwn host, Wwn port);

  // diagnostics
  public native int JniRunDiagTest(Wwn host, Wwn port, DiagnosticTest test);
  public native int JniGetDiagTestStatus(Wwn host, Wwn port, DiagnosticTest test);
  public native int JniCancelDiagTest(Wwn host, Wwn port, DiagnosticTest test);
  public native int JniRunDPortTest(Wwn host, Wwn port, DPortTest test);
  public native int JniGetDPortTestStatus(Wwn host, Wwn port, DPortTest test);
  public native int JniCancelDPortTest(Wwn host, Wwn port, DPortTest test);
  public native int JniDiagSetNvp(Wwn host, Wwn port, GenericInt nvp);

  // maintenance reads
  public native int JniReadPciRegisters(Wwn host, Wwn port, PciRegisters registers);
  public native int JniGetLoadListParams(Wwn host, Wwn port, ArrayList<Object> list);
  public native int JniGetWakeupParams(Wwn host, Wwn port, WakeupParams params);
  public native int JniGetLoopMap(Wwn host, Wwn port, ArrayList<Object> list);
  public native int JniChangeBeaconState(Wwn host, Wwn port, GenericInt state);
  public native int JniGetBeaconState(Wwn host, Wwn port, GenericInt state);

  // firmware
  public native int JniSendHBAFile(Wwn host, Wwn port, String file);
  public native int JniVerifyFirmware(Wwn host, Wwn port, String file);
  public native int JniVerifyOstrelFirmwareFile(String file);
  public native int JniDownloadFirmware(Wwn host, Wwn port, String file);
  public native int JniOstrelDownload(Wwn host, Wwn port, String file);
  public native int JniPerformDownload(Wwn host, Wwn port, String file);
  public native int JniResetHBA(Wwn host, Wwn port);
}
