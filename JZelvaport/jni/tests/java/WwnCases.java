// The WWN management page against the fake library.
import java.util.Arrays;
import java.util.List;

public final class WwnCases {
  static Wwn h() { return Cases.thisHost(); }
  static Wwn p() { return Cases.port(); }
  static byte[] name(int last) { return new byte[] {0x10, 0, 0, 0x1f, (byte) 0x2b, 0, 0, (byte) last}; }
  static void read(int status, int wwpn, int wwnn, int word) {
    Cases.answer("RM_ReadWWN", status, name(wwpn), name(wwnn), Cases.le(4, word));
  }
  static String hex(Object w) { return ((Wwn) w).hex(); }

  public static void allKindsTakeFourReadsAndOneCapabilityQuery() {
    read(0, 0x01, 0x02, 3);
    Cases.answer("RM_GetWWNCapability", 0, Cases.le(4, 0));
    read(0, 0x11, 0x12, 5);
    read(0, 0x21, 0x22, 0);
    read(0, 0x31, 0x32, 0);
    WWNMgmtInfo info = new WWNMgmtInfo();
    Cases.eq(0, Cases.jni.JniReadWWN(h(), p(), info, 99, true), "status");
    List<String> reads = Cases.calls("RM_ReadWWN");
    Cases.eq(4, reads.size(), "reads");
    int[] kinds = {3, 4, 1, 2};
    for (int i = 0; i < 4; ++i) Cases.check(reads.get(i).contains(" kind=" + kinds[i] + " "), reads.toString());
    Cases.eq(1, Cases.calls("RM_GetWWNCapability").size(), "capability queries");
    Cases.check(Cases.calls("RM_GetWWNCapability").get(0).contains(" start=1 "), "capability word started at 1");
    Object[] v = info.read;
    String[] last = {"01", "02", "11", "12", "21", "22", "01", "02", "31", "32"};
    for (int i = 0; i < 10; ++i) Cases.eq("1000001f2b0000" + last[i], hex(v[i]), "name " + i);
    Cases.eq(Arrays.asList(true, true, true, true, false, true, 0), Arrays.asList(v).subList(10, 17),
             "running volatile, pending, pending volatile, reboot, reset, volatile supported, last word");
    Cases.eq(Cases.calls("RM_NewThread").size(), Cases.calls("RM_ThreadExit").size(), "notices paired");
  }

  public static void configuredNamesThatDoNotExistClearTheFlags() {
    Cases.answer("RM_GetWWNCapability", 0, Cases.le(4, 8));
    read(0, 0x41, 0x42, 9);
    WWNMgmtInfo info = new WWNMgmtInfo();
    Cases.eq(0, Cases.jni.JniReadWWN(h(), p(), info, 4, false), "status");
    for (int i = 0; i < 10; ++i) Cases.eq("1000001f2b0000" + (i % 2 == 0 ? "41" : "42"), hex(info.read[i]), "pair " + i);
    Cases.eq(Arrays.asList(false, false, false, false, false, true, 9), Arrays.asList(info.read).subList(10, 17), "flags");
    read(0, 0x41, 0x42, 7);
    Cases.eq(0, Cases.jni.JniReadWWN(h(), p(), info, 4, false), "reset needed");
    Cases.eq(Arrays.asList(false, true, true, false, true, false, 7), Arrays.asList(info.read).subList(10, 17),
             "pending volatile with a reset");
  }

  public static void theCurrentKindAloneAnswersTheCapabilityStatus() {
    read(0, 0x01, 0x02, 0);
    Cases.answer("RM_GetWWNCapability", 251);
    WWNMgmtInfo info = new WWNMgmtInfo();
    Cases.eq(251, Cases.jni.JniReadWWN(h(), p(), info, 3, false), "capability status");
    Cases.eq(1, info.reads, "the names were delivered");
  }

  public static void kindZeroAndFailingReadsLeaveTheObjectUntouched() {
    WWNMgmtInfo info = new WWNMgmtInfo();
    Cases.eq(89, Cases.jni.JniReadWWN(h(), p(), info, 0, true), "kind 0");
    Cases.eq(0, Cases.calls("RM_ReadWWN").size(), "no read");
    Cases.eq(1, Cases.calls("RM_GetWWNCapability").size(), "the capability query");
    Cases.eq(0, info.reads, "untouched");
    read(0, 1, 2, 3);
    read(0, 1, 2, 5);
    read(9, 1, 2, 0);
    Cases.eq(9, Cases.jni.JniReadWWN(h(), p(), info, 99, true), "failing non-volatile read");
    Cases.eq(0, info.reads, "still untouched");
    Cases.eq(3, Cases.calls("RM_ReadWWN").size(), "no read after the failure");
    Cases.eq(2, Cases.calls("RM_NewThread").size(), "starts");
    Cases.eq(2, Cases.calls("RM_ThreadExit").size(), "ends");
  }

  public static void aChangePassesItsStatusWordAlsoOnFailure() {
    Cases.answer("RM_ChangeWWN", 90, Cases.le(4, 6));
    WWNMgmtInfo info = new WWNMgmtInfo();
    Wwn wwpn = new Wwn(0x10, 0, 0, 0x1f, 0x2b, 1, 2, 3), wwnn = new Wwn(0x20, 0, 0, 0x1f, 0x2b, 1, 2, 3);
    Cases.eq(90, Cases.jni.JniChangeWWN(h(), p(), wwpn, wwnn, info, 0, true), "failing change");
    Cases.eq(6, info.change, "status word");
    String call = Cases.calls("RM_ChangeWWN").get(0);
    Cases.check(call.contains(" wwpn=1000001f2b010203 wwnn=2000001f2b010203 kind=0 start=0 "), call);
    Wwn.throwAt = 7;
    Cases.eq(1002, Cases.jni.JniChangeWWN(h(), p(), wwpn, wwnn, info, 1, false), "a throwing name read");
    Cases.eq(1, Cases.calls("RM_ChangeWWN").size(), "library calls");
  }
}
