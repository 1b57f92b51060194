// The statistics page and its resets against the fake library.
import java.util.Arrays;

public final class StatisticsCases {
  static HbaPortStatistics read(int expectedStatus) {
    HbaPortStatistics h = new HbaPortStatistics();
    Cases.eq(expectedStatus, Cases.jni.JniGetPortStatistics(Cases.thisHost(), Cases.port(), h, true), "status");
    return h;
  }
  static long at(HbaPortStatistics h, int parameter) { return (Long) h.values[parameter - 1]; }

  public static void anEmptyListGives49Zeros() {
    Cases.answer("RM_GetPortStatistics", 0, Cases.list().bytes());
    HbaPortStatistics h = read(0);
    Cases.eq(49, h.values.length, "parameters");
    for (Object v : h.values) Cases.eq(0L, v, "a counter");
    Cases.eq(0, Cases.calls("RM_GetComstarPortStatistics").size(), "target-mode reads");
    Cases.eq(1, Cases.calls("RM_NewThread").size() * Cases.calls("RM_ThreadExit").size(), "thread notices");
  }

  public static void theListCountersGoToTheirParameters() {
    Cases.answer("RM_GetPortStatistics", 0, Cases.list().u64(0x401, 3600).u64(0x406, 1L << 40).u64(0x423, 29)
        .u64(0x424, 45).u64(0x428, 49).u32(0x40A, 5).bytes());
    HbaPortStatistics h = read(0);
    Cases.eq(3600L, at(h, 1), "seconds since reset");
    Cases.eq(1L << 40, at(h, 2), "a 64-bit counter");
    Cases.eq(29L, at(h, 29), "arbitration time-outs");
    Cases.eq(45L, at(h, 45), "MDI PLL events");
    Cases.eq(49L, at(h, 49), "the last counter");
    Cases.eq(0L, at(h, 16), "a counter of 4 bytes reads as missing");
  }

  public static void aTargetModePortAddsItsRecord() {
    Cases.answer("RM_GetPortStatistics", 0, Cases.list().bytes());
    Cases.answer("RM_GetDriverType", 0, Cases.le(4, 9));
    Cases.Record r = new Cases.Record(384);
    for (int i = 0; i < 16; ++i) r.u64(8 + 8 * i, i + 1).u64(136 + 8 * i, 100);
    r.u64(264, 7).u64(280, 3 * 1024 + 1023).u64(288, 5 * 1024).u32(328, 37).u32(332, 36).u32(336, 39)
        .u32(352, 38).u32(356, 0xFFFFFFFFL).u32(360, 40).u32(364, 41).u32(368, 43).u32(372, 44).u32(376, 42);
    Cases.answer("RM_GetComstarPortStatistics", 0, r.bytes());
    HbaPortStatistics h = read(0);
    Cases.eq(136L, at(h, 30), "sum at 8");
    Cases.eq(1600L, at(h, 31), "sum at 136");
    Cases.eq(5L, at(h, 32), "kilobytes of the counter at 288");
    Cases.eq(3L, at(h, 33), "kilobytes of the counter at 280");
    Cases.eq(136L + 1600 + 7, at(h, 34), "all commands");
    Cases.eq(0xFFFFFFFFL, at(h, 35), "a 32-bit counter widened without sign");
    for (int p = 36; p <= 44; ++p) Cases.eq((long) p, at(h, p), "parameter " + p);
  }

  public static void aTargetModeHostWithoutTheRecordFailsAndLeavesTheHolder() {
    Cases.answer("RM_GetPortStatistics", 0, Cases.list().u64(0x401, 1).bytes());
    Cases.answer("RM_GetDriverType", 0, Cases.le(4, 9));
    Cases.answer("RM_GetComstarPortStatistics", 9);
    HbaPortStatistics h = read(9);
    Cases.eq(0, h.calls, "setter calls");
  }

  public static void aFailingDriverTypeReadIsNoError() {
    Cases.answer("RM_GetPortStatistics", 0, Cases.list().u64(0x401, 1).bytes());
    Cases.answer("RM_GetDriverType", 2, Cases.le(4, 9));
    HbaPortStatistics h = read(0);
    Cases.eq(1L, at(h, 1), "a list counter");
    Cases.eq(0, Cases.calls("RM_GetComstarPortStatistics").size(), "target-mode reads");
  }

  public static void aFailingListIsReturned() {
    Cases.answer("RM_GetPortStatistics", 191);
    Cases.eq(0, read(191).calls, "setter calls");
    Cases.eq(512, Integer.parseInt(Cases.calls("RM_GetPortStatistics").get(0).split("size=")[1].split(" ")[0]), "buffer");
  }

  public static void theResetsReturnTheLibrarysStatus() {
    Cases.eq(0, Cases.jni.JniResetPortStatistics(Cases.thisHost(), Cases.port()), "reset");
    Cases.answer("RM_ResetPortStatistics", 2);
    Cases.eq(2, Cases.jni.JniResetPortStatistics(Cases.thisHost(), Cases.port()), "refused reset");
    Cases.eq(0, Cases.jni.JniClear10GBaseTCounters(Cases.thisHost(), Cases.port()), "clear");
    Cases.answer("RM_Clear10GBaseTCounter", 2);
    Cases.eq(2, Cases.jni.JniClear10GBaseTCounters(Cases.thisHost(), Cases.port()), "refused clear");
    String line = Cases.calls("RM_Clear10GBaseTCounter").get(0);
    Cases.check(line.startsWith("RM_Clear10GBaseTCounter " + Cases.thisHost().hex() + " " + Cases.port().hex()), line);
  }

  public static void anExceptionWhileAResetReadsItsAddressesStopsIt() {
    Wwn.throwAt = 2;
    Cases.eq(1002, Cases.jni.JniResetPortStatistics(Cases.thisHost(), Cases.port()), "reset");
    Cases.eq(1002, Cases.jni.JniClear10GBaseTCounters(Cases.thisHost(), Cases.port()), "clear");
    Cases.eq(0, Cases.calls("RM_ResetPortStatistics").size() + Cases.calls("RM_Clear10GBaseTCounter").size(), "library calls");
  }
}
