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

  // port and function settings
  public native int JniSetPfcThrottle(Wwn host, Wwn port, GenericInt value);
  public native int JniSetVnTagState(Wwn host, Wwn port, GenericInt value);
  public native int JniSetSRIOVState(Wwn host, Wwn port, GenericInt value);
  public native int JniSetVEPAState(Wwn host, Wwn port, GenericInt value);
  public native int JniSetConfPortSpeed(Wwn host, Wwn port, String speed);
  public native int JniSetVnTagInfo(Wwn host, Wwn port, String path);
  public native int JniSetPhyPortSpeedSettings(Wwn host, Wwn port, String speed, int mode, int cableLength);
  public native int JniGetLinkReConfigInfo(Wwn host, Wwn port, LinkReconfigList list);
  public native int JniSetLinkReConfigInfo(Wwn host, Wwn port, int configuration, int factoryDefault);
  public native int JniGetFwParams(Wwn host, Wwn port, ArrayList<Object> list);
  public native int JniSetFwParams(Wwn host, Wwn port, String name, String value);
  public native int JniGetPriorityLevelList(Wwn host, Wwn port, PriorityLevelInfo info);
  public native int JniSetBwayPriority(Wwn host, Wwn port, long priority);

  // the older FCoE chip
  public native int JniGetOstrelParams(Wwn host, Wwn port, CeeInfo info, boolean thread);
  public native int JniGetOstrelAddnlParams(Wwn host, Wwn port, CeeAddnlInfo info, boolean thread);
  public native int JniGetEtsPgParams(Wwn host, Wwn port, FcoePgGetInfo info, boolean thread);
  public native int JniGetFcoeFipsParams(Wwn host, Wwn port, FcoeFipInfo info, boolean thread);
  public native int JniSetOstrelParam(Wwn host, Wwn port, int id, int value);
  public native int JniSetEtsPgParams(Wwn host, Wwn port, FcoePgInfo info);
  public native int JniSetFcoeFipsParams(Wwn host, Wwn port, FcoeFipInfo info);

  // firmware log configuration
  public native int JniGetVKEventLogInfo(Wwn host, Mac function, VKEventLogInfo info);
  public native int JniSetVKEventLogModuleInfo(Wwn host, Mac function, VKEventLogModuleInfo module);
  public native int JniSetVKEventLogTraceLevel(Wwn host, Mac function, int level, int uart, int ram, int nvram, int tftp);
  public native int JniSetVKEventLogDefault(Wwn host, Mac function);

  // DCB and FIP
  public native int JniGetCnaDcbAvailability(Wwn host, Wwn port, GenericInt available);
  public native int JniGetCnaCeeInfo(Wwn host, Wwn port, CnaCeeInfo info, int adapterType, boolean defaults);
  public native int JniSetCnaCeeInfo(Wwn host, Wwn port, CnaCeeInfo info, int adapterType);
  public native int JniGetFip(Wwn host, Wwn port, ZtFcoeFipInfo info);
  public native int JniSetFip(Wwn host, Wwn port, ZtFcoeFipInfo info);

  // channels, port configuration and the test mode
  public native int JniGetChannelInfo(Wwn host, Wwn port, ChannelInfo info, boolean adapterOnly);
  public native int JniSetChannelMgmtState(Wwn host, Wwn port, GenericInt state, GenericInt type);
  public native int JniSetChannelInfo(Wwn host, Wwn port, ChannelInfo info, int version, boolean restricted);
  public native int JniGetAdapterConfigInfo(Wwn host, Wwn port, AdapterConfigInfo info);
  public native int JniSetAdapterConfigInfo(Wwn host, Wwn port, AdapterConfigInfo info);
  public native int JniSetAriFuncs(Wwn host, Wwn port, int count);
  public native int JniSetAdapterConfigDefaults(Wwn host, Wwn port);
  public native void JniKestruneMockupEnabled();
  public native int JniSetAdapterTestID(int id);
  public native void JniKestruneMockReboot(int id);

  // driver parameters
  public native int JniGetDriverParams(Wwn host, Wwn port, ArrayList<Object> list, boolean thread);
  public native int JniGetDriverParamsGlobal(Wwn host, Wwn port, ArrayList<Object> list, boolean thread);
  public native int JniSetDriverParam(Wwn host, Wwn port, DriverParam param, boolean thread);
  public native int JniSaveDriverParameters(String file, String driver, String version, String date,
                                            ArrayList<Object> list);
  public native String JniValidateDpvFile(String file);

  // boot parameters
  public native boolean JniIsBootTypeConfigured(Wwn host, Wwn port, int type);
  public native int JniGetBootParams(Wwn host, Wwn port, BootParams params, int type);
  public native int JniSetBootParams(Wwn host, Wwn port, BootParams params, int type);
  public native int JniSetBootBiosState(Wwn host, Wwn port, boolean enable);
  public native int JniSetNetbootParams(Wwn host, Wwn port, int state, String method);

  // WWN management
  public native int JniReadWWN(Wwn host, Wwn port, WWNMgmtInfo info, int kind, boolean thread);
  public native int JniChangeWWN(Wwn host, Wwn port, Wwn wwpn, Wwn wwnn, WWNMgmtInfo info, int kind, boolean thread);

  // virtual ports and transceivers
  public native int JniGetNpivSupport(Wwn host, Wwn port, HbaAttributes attributes);
  public native int JniGetVportCount(Wwn host, Wwn port, GenericInt count);
  public native int JniGetVportInfo(Wwn host, Wwn port, Wwn vport, VportInfo info);
  public native int JniCreateVport(Wwn host, Wwn port, VportCreateInfo info);
  public native int JniDeleteVport(Wwn host, Wwn port, Wwn vport);
  public native int JniGetSffData(Wwn host, Wwn port, HbaDigitalDiagnostics data, boolean thread);

  // dumps
  public native int JniGenerateDump(Wwn host, Wwn port);
  public native int JniGenerateEfdDump(Wwn host, Mac mac, int kind);
  public native int JniDeleteDumpFiles(Wwn host, Wwn port);
  public native String JniGetDumpDirectory(Wwn host, Wwn port);
  public native int JniChangeCIMDumpDirectory(Wwn host, Wwn port, String folder);
  public native int JniSetDumpRetentionCount(Wwn host, Wwn port, int count);
  public native int JniGetDumpRetentionCount(Wwn host, Wwn port, GenericInt count);
  public native int JniGetDumpFileNames(Wwn host, Wwn port, ArrayList<Object> names);
  public native int JniGetDumpFiles(Wwn host, Wwn port, ArrayList<Object> names, int count, StringBuffer failed);

  // virtual machines
  public native int JniGetVMHostInfo(Wwn host, Wwn port, VMHostInfo info);
  public native int JniGetVMachineList(Wwn host, Wwn port, ArrayList<Object> names);
  public native int JniGetVPortListFromVM(Wwn host, Wwn port, String vm, ArrayList<Object> vports);
  public native int JniGetVMachineInfo(Wwn host, Wwn port, String vm, VMInfo info);
  public native String JniGetVMachineFromVPort(Wwn host, Wwn port, VportInfo vport);
  public native int JniGetVMachineInfoFromVPort(Wwn host, Wwn port, VportInfo vport, VMInfo info);
  public native boolean JniRunningInVM();
  public native int JniGetVirtualFunctionProperties(Wwn host, Mac pf, Mac vf, VFInfo info);

  // features, versions and utilities
  public native int JniGetHbaFeature(Wwn host, Wwn port, HbaFeature feature, int tag);
  public native int JniGetHbaFeatureList(Wwn host, Wwn port, HbaFeature feature);
  public native String JniGetNODAVersion();
  public native boolean JniIsIPV6();
  public native int JniKvtSleep(int ms);
  public native String JniGetIpAddrString(IPInfo info);
  public native int JniGetReport(String file, String format);
  public native int JniGetReportingStatus();
  public native int JniSystemLog(Wwn host, Wwn port, int status, String text);
}
