// The firmware log configuration against the fake library.
import java.util.Arrays;

public final class EventLogCases {
  static Wwn h() { return Cases.thisHost(); }
  static Mac f() {
    Mac m = new Mac();
    byte[] b = {0x00, 0x1f, (byte) 0x2b, 0x11, 0x22, 0x33, 0, 0};
    System.arraycopy(b, 0, m.bytes, 0, 8);
    return m;
  }

  static Cases.Record config(int modes, int modules) {
    return new Cases.Record(7220).u32(0, 1000).u32(4, 64).u32(8, modes).u32(12, modules).u32(16, 3)
        .text(20, "FAT");
  }
  static void mode(Cases.Record r, int module, int entry, String name, int port, int function, int level) {
    int at = 52 + 112 * module + 20 * entry;
    r.u32(at, port).u32(at + 4, function).u32(at + 8, level).text(at + 12, name);
  }

  public static void noModulesFillsTheHeaderOnly() {
    Cases.answer("RM_Get_VK_EventLogConfigDataAll", 0, config(4, 0).bytes());
    VKEventLogInfo info = new VKEventLogInfo();
    Cases.eq(0, Cases.jni.JniGetVKEventLogInfo(h(), f(), info), "status");
    Cases.eq(Arrays.asList(1000, 64, "FAT", 3), Arrays.asList(info.values), "header");
    Cases.eq(0, info.modules.size(), "modules");
    Cases.check(Cases.calls("RM_Get_VK_EventLogConfigDataAll").get(0).contains(" 001f2b1122330000"), "the Mac's bytes");
    Cases.answer("RM_Get_VK_EventLogConfigDataAll", 2);
    info = new VKEventLogInfo();
    Cases.eq(2, Cases.jni.JniGetVKEventLogInfo(h(), f(), info), "no log");
    Cases.eq(null, info.values, "untouched");
  }

  public static void modesAreMatchedByNameAndUnnamedModesReadZero() {
    Cases.Record r = config(4, 2).text(52 + 80, "first").text(52 + 112 + 80, "second");
    mode(r, 0, 0, "RAM", 1, 2, 3);
    mode(r, 0, 1, "UART", 4, 5, 6);
    mode(r, 0, 2, "TFTP", 7, 8, 9);
    mode(r, 1, 0, "NVRAM", 10, 11, 12);
    Cases.answer("RM_Get_VK_EventLogConfigDataAll", 0, r.bytes());
    VKEventLogInfo info = new VKEventLogInfo();
    Cases.eq(0, Cases.jni.JniGetVKEventLogInfo(h(), f(), info), "status");
    Cases.eq(2, info.modules.size(), "modules");
    Cases.eq(Arrays.asList("first", 3, 4, 5, 6, 1, 2, 3, 0, 0, 0, 7, 8, 9),
             Arrays.asList(((VKEventLogModuleInfo) info.modules.get(0)).values), "first module");
    Cases.eq(Arrays.asList("second", 3, 0, 0, 0, 0, 0, 0, 10, 11, 12, 0, 0, 0),
             Arrays.asList(((VKEventLogModuleInfo) info.modules.get(1)).values), "second module: zeros, not the first's");
  }

  public static void countsPastTheRecordsRoomStopThere() {
    Cases.Record r = config(9, 70);
    for (int m = 0; m < 64; ++m) r.text(52 + 112 * m + 80, "M".repeat(32));
    Cases.answer("RM_Get_VK_EventLogConfigDataAll", 0, r.bytes());
    VKEventLogInfo info = new VKEventLogInfo();
    Cases.eq(0, Cases.jni.JniGetVKEventLogInfo(h(), f(), info), "status");
    Cases.eq(64, info.modules.size(), "at most 64");
    Cases.eq("M".repeat(32), ((VKEventLogModuleInfo) info.modules.get(63)).values[0], "name within its field");
  }

  public static void aModuleWriteSendsAllFourModes() {
    VKEventLogModuleInfo m = new VKEventLogModuleInfo();
    m.name = "NET";
    for (int i = 0; i < 12; ++i) m.v[i] = i + 1;
    Cases.eq(0, Cases.jni.JniSetVKEventLogModuleInfo(h(), f(), m), "status");
    String line = Cases.calls("RM_Set_VK_EventLogConfigDataModule").get(0);
    String want = "010000000200000003000000" + Cases.hex("UART\0\0\0\0".getBytes())
        + "040000000500000006000000" + Cases.hex("RAM\0\0\0\0\0".getBytes())
        + "070000000800000009000000" + Cases.hex("NVRAM\0\0\0".getBytes())
        + "0a0000000b0000000c000000" + Cases.hex("TFTP\0\0\0\0".getBytes()) + Cases.hex("NET".getBytes());
    Cases.check(line.contains(" in=" + want), line);
  }

  public static void aModuleNameOver31CharactersIsRefused() {
    VKEventLogModuleInfo m = new VKEventLogModuleInfo();
    m.name = "N".repeat(40);
    Cases.eq(4, Cases.jni.JniSetVKEventLogModuleInfo(h(), f(), m), "40 characters");
    m.name = "N".repeat(32);
    Cases.eq(4, Cases.jni.JniSetVKEventLogModuleInfo(h(), f(), m), "32 characters");
    m.name = "N".repeat(31);
    m.throwing = true;
    Cases.eq(MgmtcoreJni.ERROR_JNI_METHOD_INVOKE, Cases.jni.JniSetVKEventLogModuleInfo(h(), f(), m), "throwing getter");
    Cases.eq(0, Cases.calls("RM_Set_VK_EventLogConfigDataModule").size(), "nothing sent");
    m.throwing = false;
    Cases.eq(0, Cases.jni.JniSetVKEventLogModuleInfo(h(), f(), m), "31 characters");
  }

  public static void traceLevelAndDefaultsPassTheirArguments() {
    Cases.answer("RM_Set_VK_EventLogTraceLevel", 21);
    Cases.eq(21, Cases.jni.JniSetVKEventLogTraceLevel(h(), f(), 5, 1, 0, 1, 0), "level");
    Cases.check(Cases.calls("RM_Set_VK_EventLogTraceLevel").get(0).contains(" level=5 modes=1,0,1,0"), "arguments");
    Cases.eq(0, Cases.jni.JniSetVKEventLogDefault(h(), f()), "defaults");
    Cases.eq(1, Cases.calls("RM_Set_VK_DefaultLoggingConfig").size(), "default call");
  }
}
