// The port configuration pages against the fake library.
import java.util.Arrays;
import java.util.List;

public final class AdapterConfigCases {
  static Wwn h() { return Cases.thisHost(); }
  static Wwn p() { return Cases.port(); }

  static final int ACTIVE = 284, CONFIGURED = 5608;
  static int port(int half, int i) { return half + 12 + 332 * i; }
  static int function(int half, int i, int j) { return port(half, i) + 8 + 20 * j; }

  // Two ports of two functions in each half; profile 20 active, 21 configured.
  static Cases.Record config() {
    Cases.Record r = new Cases.Record(10932).u32(0, 5).u32(4, 2).u32(8, 2).u32(12, 1).u32(16, 2)
        .u32(20, 0x2 | 0x4 | 0x40).u32(280, 1);
    r.u32(24, 2).u32(28, 0xAA).u32(32, 1).u32(36, 0xBB).u32(40, 40).u32(44, 0xCC);
    for (int half : new int[] {ACTIVE, CONFIGURED}) {
      r.u32(half, half == ACTIVE ? 20 : 21).u32(half + 4, 0x1 | (8 << 2) | (16 << 8) | (1 << 14)).u32(half + 8, 2);
      for (int i = 0; i < 2; ++i) {
        r.u32(port(half, i), 3).u32(port(half, i) + 4, 2).u8(port(half, i) + 328, i + 1);
        for (int j = 0; j < 2; ++j)
          r.u32(function(half, i, j), j + 1).u32(function(half, i, j) + 4, 0x20 | 0x10 | 0x1)
              .u32(function(half, i, j) + 8, i + 2 * j).u8(function(half, i, j), j + 1)
              .u8(function(half, i, j) + 12, 0x00).u8(function(half, i, j) + 13, 0x1f).u8(function(half, i, j) + 14, 0x2b)
              .u8(function(half, i, j) + 17, 16 * i + j);
      }
    }
    return r;
  }

  static byte[] profiles(int count, int... ids) {
    Cases.Record r = new Cases.Record(12 + 72 * Math.max(ids.length, 32)).u32(0, 20).u32(4, 21).u32(8, count);
    for (int i = 0; i < ids.length; ++i)
      r.u32(12 + 72 * i, ids[i]).text(16 + 72 * i, "profile " + ids[i]).u32(80 + 72 * i, ids[i] % 4);
    return r.bytes();
  }

  public static void aReadFillsBothHalvesAndTheProfiles() {
    Cases.answer("RM_GetAdapterPortConfig", 0, config().bytes());
    Cases.answer("RM_ListProfiles", 0, profiles(4, 3, 18, 15, 23));
    AdapterConfigInfo info = new AdapterConfigInfo();
    info.profiles.add("old");
    Cases.eq(0, Cases.jni.JniGetAdapterConfigInfo(h(), p(), info), "status");
    Cases.eq(Arrays.asList(5, 2, 2, 1, 2, true, true, false, false, false),
             Arrays.asList(info.values).subList(0, 10), "adapter values");
    int[] pairs = (int[]) info.values[10];
    Cases.eq(0xBB, pairs[0], "key 2 names the second entry's value");
    Cases.eq(0xAA, pairs[1], "key 1 names the first");
    Cases.eq(0, pairs[2], "key 40 gives 0");
    Cases.eq(0, pairs[3], "no key");
    Cases.eq(true, info.values[11], "reboot required");
    Cases.eq(true, info.values[12], "RoCE");
    Cases.eq(Arrays.asList(20, true, false, 2, 2, 8, 16, true), Arrays.asList(info.active.values), "active half");
    Cases.eq(21, info.reboot.values[0], "configured half");
    Cases.eq(2, info.reboot.ports.size(), "ports");
    FunctionConfig f = info.reboot.port(1).function(1);
    Cases.eq(Arrays.asList(2, true, true, false, false, false, true, 3), Arrays.asList(f.values).subList(0, 8),
             "function values");
    Cases.eq("001f2b0000110000", ((Wwn) f.values[8]).hex(), "MAC as eight bytes ending in two zeros");
    Cases.eq(3, info.reboot.port(0).mcType, "multichannel type");
    Cases.eq(3, info.profiles.size(), "ids below 16 skipped, inserted in front");
    Cases.eq(18, ((ProfileConfig) info.profiles.get(0)).id, "first profile");
    ProfileConfig last = (ProfileConfig) info.profiles.get(1);
    Cases.check(last.id == 23 && last.name.equals("profile 23") && last.roce && last.nicOnly, "flags");
    Cases.check(Cases.calls("RM_ListProfiles").get(0).contains(" room=256"), "room for 256");
  }

  public static void aListTooSmallIsReadOnceMoreWithTheRoomAsked() {
    Cases.answer("RM_GetAdapterPortConfig", 0, config().bytes());
    Cases.answer("RM_ListProfiles", 7, profiles(300));
    int[] ids = new int[300];
    for (int i = 0; i < 300; ++i) ids[i] = 16 + i;
    Cases.answer("RM_ListProfiles", 0, profiles(300, ids));
    AdapterConfigInfo info = new AdapterConfigInfo();
    Cases.eq(0, Cases.jni.JniGetAdapterConfigInfo(h(), p(), info), "status");
    List<String> calls = Cases.calls("RM_ListProfiles");
    Cases.eq(2, calls.size(), "two calls");
    Cases.check(calls.get(1).contains(" room=300 "), calls.get(1));
    Cases.eq(300, info.profiles.size(), "profiles");
    Cases.answer("RM_GetAdapterPortConfig", 0, config().bytes());
    Cases.answer("RM_ListProfiles", 7, profiles(300));
    Cases.answer("RM_ListProfiles", 8);
    Cases.eq(8, Cases.jni.JniGetAdapterConfigInfo(h(), p(), new AdapterConfigInfo()), "second call failing");
    Cases.answer("RM_GetAdapterPortConfig", 0, config().bytes());
    Cases.answer("RM_ListProfiles", 7, profiles(-1));
    Cases.eq(193, Cases.jni.JniGetAdapterConfigInfo(h(), p(), new AdapterConfigInfo()), "a room past the cap");
  }

  public static void onlyLowProfileIdsLeaveTheListEmpty() {
    Cases.answer("RM_GetAdapterPortConfig", 0, config().bytes());
    Cases.answer("RM_ListProfiles", 0, profiles(3, 1, 2, 15));
    AdapterConfigInfo info = new AdapterConfigInfo();
    Cases.eq(0, Cases.jni.JniGetAdapterConfigInfo(h(), p(), info), "status");
    Cases.eq(0, info.profiles.size(), "none listed");
  }

  public static void aRecordClaimingTooManyPortsIsReadWithinItsRoom() {
    Cases.Record r = config().u32(CONFIGURED + 8, 40).u32(port(CONFIGURED, 0) + 4, 40);
    Cases.answer("RM_GetAdapterPortConfig", 0, r.bytes());
    Cases.answer("RM_ListProfiles", 0, profiles(0));
    AdapterConfigInfo info = new AdapterConfigInfo();
    Cases.eq(0, Cases.jni.JniGetAdapterConfigInfo(h(), p(), info), "status");
    Cases.eq(16, info.reboot.ports.size(), "16 ports converted");
    Cases.eq(16, info.reboot.port(0).functions.size(), "16 functions converted");
    Cases.eq(16, info.reboot.values[4], "the first port's function count within its room");
  }

  public static void failuresAndNullHalves() {
    Cases.answer("RM_GetAdapterPortConfig", 251);
    AdapterConfigInfo info = new AdapterConfigInfo();
    Cases.eq(251, Cases.jni.JniGetAdapterConfigInfo(h(), p(), info), "read failing");
    Cases.eq(null, info.values, "untouched");
    Cases.answer("RM_GetAdapterPortConfig", 0, config().bytes());
    info.active = null;
    Cases.eq(MgmtcoreJni.ERROR_JNI_METHOD_INVOKE, Cases.jni.JniGetAdapterConfigInfo(h(), p(), info), "null half");
    Cases.answer("RM_GetAdapterPortConfig", 0, config().bytes());
    info = new AdapterConfigInfo();
    info.reboot = null;
    Cases.eq(MgmtcoreJni.ERROR_JNI_METHOD_INVOKE, Cases.jni.JniSetAdapterConfigInfo(h(), p(), info), "null on write");
    Cases.eq(0, Cases.calls("RM_SetAdapterPortConfig").size(), "nothing written");
  }

  public static void aWriteWithFewerPortsKeepsTheRestAsRead() {
    Cases.answer("RM_GetAdapterPortConfig", 0, config().bytes());
    AdapterConfigInfo info = new AdapterConfigInfo();
    info.reboot.profileId = 22;
    PortConfig only = new PortConfig();
    only.mcType = 5;
    only.functions.add(FunctionConfig.of(3, false));
    info.reboot.ports.add(only);
    Cases.eq(0, Cases.jni.JniSetAdapterConfigInfo(h(), p(), info), "status");
    Cases.check(Cases.calls("RM_SetAdapterPortConfig").get(0).contains(
        " profile=22 ports=2 [mc=5 functions=1 3/17] [mc=3 functions=2 1/49 2/49] active=20"),
        Cases.calls("RM_SetAdapterPortConfig").get(0));
    Cases.answer("RM_GetAdapterPortConfig", 0, config().bytes());
    Cases.answer("RM_SetAdapterPortConfig", 710);
    Cases.eq(710, Cases.jni.JniSetAdapterConfigInfo(h(), p(), info), "library's answer");
  }

  public static void functionCountAndDefaultsPassThrough() {
    Cases.answer("RM_SetAriFuncs", 4);
    Cases.eq(4, Cases.jni.JniSetAriFuncs(h(), p(), -1), "ARI");
    Cases.check(Cases.calls("RM_SetAriFuncs").get(0).contains(" count=-1"), "count");
    Cases.eq(0, Cases.jni.JniSetAdapterConfigDefaults(h(), p()), "defaults");
    Cases.eq(1, Cases.calls("RM_SetAdapterPortConfigDefaults").size(), "defaults call");
  }
}
