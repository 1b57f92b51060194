// Port and function settings against the fake library.
import java.util.ArrayList;
import java.util.List;

public final class PortSettingCases {
  static Wwn h() { return Cases.thisHost(); }
  static Wwn p() { return Cases.port(); }
  static String one(String name) {
    List<String> lines = Cases.calls(name);
    Cases.eq(1, lines.size(), name + " calls");
    return lines.get(0);
  }

  public static void intSettingsWriteTheirAttributeWithLengthFour() {
    Object[][] table = {{"pfc", 0x337}, {"vntag", 0x248}, {"sriov", 0x355}, {"vepa", 0x361}};
    for (Object[] row : table) {
      Harness.reset();
      GenericInt v = new GenericInt(0x01020304);
      int status;
      switch ((String) row[0]) {
        case "pfc": status = Cases.jni.JniSetPfcThrottle(h(), p(), v); break;
        case "vntag": status = Cases.jni.JniSetVnTagState(h(), p(), v); break;
        case "sriov": status = Cases.jni.JniSetSRIOVState(h(), p(), v); break;
        default: status = Cases.jni.JniSetVEPAState(h(), p(), v);
      }
      Cases.eq(0, status, row[0] + " status");
      Cases.check(one("RM_SetAdapterAttribute").contains(" id=" + row[1] + " length=4 in=04030201"), row[0] + " call");
    }
  }

  public static void aThrowingGetterStopsBeforeTheLibrary() {
    GenericInt v = new GenericInt(1);
    v.throwing = true;
    Cases.eq(MgmtcoreJni.ERROR_JNI_METHOD_INVOKE, Cases.jni.JniSetSRIOVState(h(), p(), v), "status");
    Wwn.throwAt = 3;
    Cases.eq(MgmtcoreJni.ERROR_JNI_METHOD_INVOKE, Cases.jni.JniSetConfPortSpeed(h(), p(), "Auto"), "address byte");
    Cases.eq(0, Cases.calls("RM_SetAdapterAttribute").size(), "no library call");
  }

  public static void aSpeedTextIsWrittenWithItsNul() {
    Cases.eq(0, Cases.jni.JniSetConfPortSpeed(h(), p(), "Auto"), "status");
    Cases.check(one("RM_SetAdapterAttribute").contains(" id=" + 0x351 + " length=5 in=4175746f00"), "call");
  }

  public static void textsThatDoNotFitTheirFieldAreRefused() {
    String long256 = "x".repeat(256), long512 = "p".repeat(512);
    Cases.eq(4, Cases.jni.JniSetConfPortSpeed(h(), p(), long256), "speed");
    Cases.eq(4, Cases.jni.JniSetPhyPortSpeedSettings(h(), p(), long256, 1, 3), "phy speed");
    Cases.eq(4, Cases.jni.JniSetVnTagInfo(h(), p(), long512), "VN-Tag path");
    Cases.eq(4, Cases.jni.JniSetFwParams(h(), p(), "FEC", long256), "value");
    Cases.eq(MgmtcoreJni.ERROR_JNI_OBJECT_ALLOC, Cases.jni.JniSetVnTagInfo(h(), p(), null), "null path");
    Cases.eq(0, Cases.calls().size(), "nothing sent: " + Cases.calls());
    Cases.eq(0, Cases.jni.JniSetVnTagInfo(h(), p(), "p".repeat(511)), "511 characters fit");
    Cases.check(one("RM_SetVNTagConfigInfo").contains(" version=1 path=ppp"), "VN-Tag call");
  }

  public static void phySpeedAndLinkConfigurationPassTheirValues() {
    Cases.answer("RM_SetPhyPortSpeedSettings", 4);
    Cases.eq(4, Cases.jni.JniSetPhyPortSpeedSettings(h(), p(), "10G", 7, 3), "mode refused by the library");
    Cases.check(one("RM_SetPhyPortSpeedSettings").contains(" speed=10G mode=7 length=3"), "phy call");
    Cases.eq(0, Cases.jni.JniSetLinkReConfigInfo(h(), p(), 12, 0x101), "link");
    Cases.check(one("RM_SetPortLinkReConfigInfo").contains(" id=12 default=1"), "the flag's low byte");
  }

  static byte[] links(int active, int configured, int count, int filled) {
    Cases.Record r = new Cases.Record(1164).u32(0, active).u32(4, configured).u32(8, count);
    for (int i = 0; i < filled; ++i) r.u32(12 + 36 * i, 100 + i).text(16 + 36 * i, "config " + i);
    return r.bytes();
  }

  public static void linkConfigurationsAreListedWithinTheRecord() {
    Cases.answer("RM_GetPortLinkReConfigInfo", 0, links(101, 102, 2, 2));
    LinkReconfigList list = new LinkReconfigList();
    Cases.eq(0, Cases.jni.JniGetLinkReConfigInfo(h(), p(), list), "status");
    Cases.eq(new int[] {101, 102, 2}, list.header, "header");
    Cases.eq(2, list.entries.size(), "entries");
    Cases.eq("config 1", list.entries.get(1).description, "description");
    Cases.eq(101, list.entries.get(1).id, "id");
    Cases.eq(1, list.entries.get(1).index, "index");
    // A description filling its 32 bytes without a NUL, and a count past the room.
    Cases.Record r = new Cases.Record(1164).u32(8, 40);
    for (int i = 0; i < 32; ++i) r.u32(12 + 36 * i, i).text(16 + 36 * i, "D".repeat(32));
    Cases.answer("RM_GetPortLinkReConfigInfo", 0, r.bytes());
    list = new LinkReconfigList();
    Cases.eq(0, Cases.jni.JniGetLinkReConfigInfo(h(), p(), list), "status");
    Cases.eq(32, list.entries.size(), "at most 32");
    Cases.eq(32, list.header[2], "the count shown");
    Cases.eq("D".repeat(32), list.entries.get(31).description, "description within its field");
  }

  public static void noLinkConfigurationIsOneHeaderAndNoEntry() {
    Cases.answer("RM_GetPortLinkReConfigInfo", 0, links(0, 0, 0, 0));
    LinkReconfigList list = new LinkReconfigList();
    Cases.eq(0, Cases.jni.JniGetLinkReConfigInfo(h(), p(), list), "status");
    Cases.eq(1, list.headerCalls, "SetConfigList");
    Cases.eq(0, list.entries.size(), "AddLCEntry");
    Cases.answer("RM_GetPortLinkReConfigInfo", 251);
    list = new LinkReconfigList();
    Cases.eq(251, Cases.jni.JniGetLinkReConfigInfo(h(), p(), list), "failure");
    Cases.eq(0, list.headerCalls, "nothing set on failure");
  }

  static byte[] fwParams(String... names) {
    Cases.Record r = new Cases.Record(360);
    for (int i = 0; i < names.length; ++i) r.text(120 * i, names[i]).u32(120 * i + 28, i % 2);
    return r.bytes();
  }

  public static void firmwareParametersAreListedInOrder() {
    Cases.answer("RM_GetFwParams", 0, fwParams("FA-PWWN", "FEC", "DYNAMIC-DPORT"), Cases.le(4, 3));
    ArrayList<Object> list = new ArrayList<>();
    Cases.eq(0, Cases.jni.JniGetFwParams(h(), p(), list), "status");
    Cases.check(one("RM_GetFwParams").contains(" count=3"), "room of three");
    Cases.eq(3, list.size(), "entries");
    Cases.eq("FEC", ((FirmwareParameters) list.get(1)).values[0], "name");
    Cases.eq(1, ((FirmwareParameters) list.get(1)).values[2], "value");
    Cases.eq(0, ((FirmwareParameters) list.get(1)).values[1], "kind");
    // A count past the three entries stops at three.
    Cases.answer("RM_GetFwParams", 0, fwParams("A", "B", "C"), Cases.le(4, 9));
    list.clear();
    Cases.eq(0, Cases.jni.JniGetFwParams(h(), p(), list), "status");
    Cases.eq(3, list.size(), "at most three");
    Cases.answer("RM_GetFwParams", 191, fwParams(), Cases.le(4, 3));
    list.clear();
    Cases.eq(191, Cases.jni.JniGetFwParams(h(), p(), list), "failure");
    Cases.eq(0, list.size(), "nothing on failure");
  }

  public static void firmwareParameterWritesTakeEnabledInAnyCase() {
    Object[][] table = {{"ENABLED", 1}, {"enabled", 1}, {"", 0}, {"Disabled", 0}, {"Enabledx", 0}};
    for (Object[] row : table) {
      Harness.reset();
      Cases.eq(0, Cases.jni.JniSetFwParams(h(), p(), "FEC", (String) row[0]), "status of " + row[0]);
      Cases.check(one("RM_SetFwParam").contains(" value=" + row[1] + " @"), "value of '" + row[0] + "'");
    }
    Harness.reset();
    Cases.eq(0, Cases.jni.JniSetFwParams(h(), p(), "DYNAMIC-DPORT-AND-MORE", "Enabled"), "long name");
    Cases.check(one("RM_SetFwParam").contains(" name=" + Cases.hex("DYNAMIC-DPORT-AN".getBytes()) + " "),
                "cut to 16: " + one("RM_SetFwParam"));
  }

  static byte[] levels(int current, int... bytes) {
    Cases.Record r = new Cases.Record(32).u32(0, current).u32(4, bytes.length / 2);
    for (int i = 0; i < bytes.length; ++i) r.u8(16 + i, bytes[i]);
    return r.bytes();
  }

  public static void priorityRangesCarryTheirLevels() {
    Object[][] table = {
        {new int[] {1, 2, 3, 4, 5, 6}, new int[] {1, 2, 3}},
        {new int[] {1, 2, 3, 4}, new int[] {2, 3}},
        {new int[] {7, 8}, new int[] {2}},
    };
    for (Object[] row : table) {
      int[] bytes = (int[]) row[0], want = (int[]) row[1];
      Cases.answer("RM_GetPriorityLevelList", 0, levels(0x1F, bytes));
      PriorityLevelInfo info = new PriorityLevelInfo();
      Cases.eq(0, Cases.jni.JniGetPriorityLevelList(h(), p(), info), "status");
      Cases.eq(0x1F, info.current, "current");
      Cases.eq(want.length, info.ranges.size(), "ranges");
      for (int i = 0; i < want.length; ++i) {
        Object[] v = ((PriorityLevelRangeEntry) info.ranges.get(i)).values;
        Cases.eq((byte) bytes[2 * i + 1], v[0], "first argument: the second byte");
        Cases.eq((byte) bytes[2 * i], v[1], "second argument: the first byte");
        Cases.eq(want[i], v[2], "level");
      }
    }
    Cases.answer("RM_GetPriorityLevelList", 0, levels(9, 1, 2, 3, 4, 5, 6, 7, 8));
    PriorityLevelInfo info = new PriorityLevelInfo();
    Cases.eq(1, Cases.jni.JniGetPriorityLevelList(h(), p(), info), "four ranges");
    Cases.eq(9, info.current, "current set first");
    Cases.eq(0, info.ranges.size(), "no range");
    Cases.answer("RM_GetPriorityLevelList", 248);
    Cases.eq(248, Cases.jni.JniGetPriorityLevelList(h(), p(), new PriorityLevelInfo()), "no feature");
  }

  public static void bwayPriorityIsPermanentOnlyForItsDrivers() {
    Object[][] table = {{2, 0, 1}, {9, 0, 0}, {12, 0, 1}, {0, 0, 1}, {2, 190, 0}};
    for (Object[] row : table) {
      Harness.reset();
      Cases.answer("RM_GetDriverType", (Integer) row[1], Cases.le(4, (Integer) row[0]));
      Cases.eq(0, Cases.jni.JniSetBwayPriority(h(), p(), 0x1FL), "status");
      Cases.check(one("RM_SetDriverParam").contains(" text=BwayPriority=0x1f scope=" + row[2]),
                  "type " + row[0] + ": " + one("RM_SetDriverParam"));
    }
    Harness.reset();
    Cases.eq(0, Cases.jni.JniSetBwayPriority(h(), p(), -1L), "status");
    Cases.check(one("RM_SetDriverParam").contains("=0xffffffffffffffff "), "unsigned 64-bit");
  }
}
