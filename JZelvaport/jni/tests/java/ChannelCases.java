// Channel management against the fake library.
import java.util.ArrayList;
import java.util.List;

public final class ChannelCases {
  static Wwn h() { return Cases.thisHost(); }
  static Wwn p() { return Cases.port(); }

  static byte[] adapter(int current, int configured, int available) {
    return new Cases.Record(32).u32(0, current).u32(4, current != 0 ? 1 : 0).u32(8, configured != 0 ? 1 : 0)
        .u32(12, available).u32(16, configured).bytes();
  }
  // 'count' channels numbered 0, 2, 4 ...: NIC, link up, LPVID 10 + i, inner 20 + i, bandwidth 10-50.
  static Cases.Record table(int count, int filled) {
    Cases.Record r = new Cases.Record(2124).u32(4, count);
    for (int i = 0; i < filled; ++i) {
      int at = 12 + 132 * i;
      r.u32(at, 1).u32(at + 4, 2 * i).u32(at + 8, 1).u8(at + 12, 0x00).u8(at + 13, 0x1f).u8(at + 14, 0x2b)
          .u8(at + 17, i).u32(at + 20, 10 + i).u32(at + 24, 10).u32(at + 28, 50).text(at + 32, "ch" + i)
          .u32(at + 64, 20 + i);
    }
    return r;
  }

  public static void aVnic1ChannelCarriesItsNameAndBothVlanIds() {
    Cases.answer("RM_GetChannelMgmtCNAInfo", 0, adapter(2, 2, 0xFF));
    Cases.answer("RM_GetChannelMgmtPortInfo", 0, table(2, 2).bytes());
    ChannelInfo info = new ChannelInfo();
    info.channels.add("old");
    Cases.eq(0, Cases.jni.JniGetChannelInfo(h(), p(), info, false), "status");
    Cases.eq(new int[] {2, 2, 1, 1, 0x3F}, info.state, "state, six type bits");
    Cases.eq(3, info.channels.size(), "inserted in front");
    ChannelEntry e = (ChannelEntry) info.channels.get(1);
    Cases.eq("VNIC", e.setter, "setter");
    Cases.eq(java.util.Arrays.asList(2, 1), java.util.Arrays.asList(e.values).subList(0, 2), "number, type");
    Cases.eq("001f2b0000010000", ((Wwn) e.values[2]).hex(), "MAC and two zero bytes");
    Cases.eq(java.util.Arrays.asList(1, "ch1", 21, 11, 10, 50), java.util.Arrays.asList(e.values).subList(3, 9),
             "link, name, inner, outer, minimum, maximum");
  }

  public static void umcAndUfpChannelsTakeTheirOwnSetters() {
    Object[][] table = {{1, "UMC", 7}, {4, "UFP", 8}, {0, "UMC", 7}};
    for (Object[] row : table) {
      Harness.reset();
      Cases.answer("RM_GetChannelMgmtCNAInfo", 0, adapter(1, (Integer) row[0], 1));
      Cases.Record t = table(1, 1);
      t.u32(12 + 8, 2);
      Cases.answer("RM_GetChannelMgmtPortInfo", 0, t.bytes());
      ChannelInfo info = new ChannelInfo();
      Cases.eq(0, Cases.jni.JniGetChannelInfo(h(), p(), info, false), "status");
      ChannelEntry e = (ChannelEntry) info.channels.get(0);
      Cases.eq(row[1], e.setter, "setter of type " + row[0]);
      Cases.eq(row[2], e.values.length, "arguments");
      Cases.eq(0, e.values[3], "a link status other than 1 is 0");
    }
  }

  public static void theAdapterOnlyFlagLeavesTheListAlone() {
    Cases.answer("RM_GetChannelMgmtCNAInfo", 0, adapter(0, 1, 1));
    ChannelInfo info = new ChannelInfo();
    Cases.eq(0, Cases.jni.JniGetChannelInfo(h(), p(), info, true), "status");
    Cases.check(info.state != null && info.channels.isEmpty(), "state only");
    Cases.eq(0, Cases.calls("RM_GetChannelMgmtPortInfo").size(), "no port read");
    Cases.answer("RM_GetChannelMgmtCNAInfo", 0, adapter(0, 1, 1));
    Cases.answer("RM_GetChannelMgmtPortInfo", 0, table(0, 0).bytes());
    Cases.eq(1, Cases.jni.JniGetChannelInfo(h(), p(), info, false), "no channels");
    Cases.answer("RM_GetChannelMgmtCNAInfo", 248);
    Cases.eq(248, Cases.jni.JniGetChannelInfo(h(), p(), info, false), "no channel management");
  }

  public static void aTableClaimingMoreThan16ChannelsShows16() {
    Cases.answer("RM_GetChannelMgmtCNAInfo", 0, adapter(1, 1, 1));
    Cases.answer("RM_GetChannelMgmtPortInfo", 0, table(40, 16).text(12 + 132 * 15 + 32, "N".repeat(32)).bytes());
    ChannelInfo info = new ChannelInfo();
    Cases.eq(0, Cases.jni.JniGetChannelInfo(h(), p(), info, false), "status");
    Cases.eq(16, info.channels.size(), "within the table");
  }

  static ChannelInfo wanted(ChannelEntry... entries) {
    ChannelInfo info = new ChannelInfo();
    for (ChannelEntry e : entries) info.channels.add(e);
    return info;
  }
  static void twoChannels() {
    Cases.answer("RM_GetChannelMgmtCNAInfo", 0, adapter(1, 1, 1));
    Cases.answer("RM_GetChannelMgmtPortInfo", 0, table(2, 2).bytes());
  }

  public static void entriesAreMatchedByFunctionNumberAndKindsWrittenInOrder() {
    twoChannels();
    // Listed in the other order; LPVID of channel 2 and bandwidth of channel 0 change.
    ChannelInfo info = wanted(ChannelEntry.of(2, 1, 1, 99, 21, -1, -1), ChannelEntry.of(0, 1, 1, 10, 20, 15, 60));
    Cases.eq(0, Cases.jni.JniSetChannelInfo(h(), p(), info, 1, false), "status");
    List<String> writes = Cases.calls("RM_SetChannelMgmtPortInfo");
    Cases.eq(2, writes.size(), "two kinds: " + writes);
    Cases.check(writes.get(0).contains(" selector=4 count=2 [0 type=1 link=1 lpvid=10 inner=20 min=15 max=60]"
                                       + " [2 type=1 link=1 lpvid=99 inner=21 min=10 max=50]"), writes.get(0));
    Cases.check(writes.get(1).contains(" selector=8 "), writes.get(1));
  }

  public static void minusOneBandwidthsKeepTheLimitsAndANewMaximumKeepsTheMinimum() {
    twoChannels();
    Cases.eq(0, Cases.jni.JniSetChannelInfo(h(), p(), wanted(ChannelEntry.of(0, 1, 1, 10, 20, -1, -1),
                                                                ChannelEntry.of(2, 1, 1, 11, 21, -1, 70)), 1, false),
             "status");
    List<String> writes = Cases.calls("RM_SetChannelMgmtPortInfo");
    Cases.eq(1, writes.size(), "bandwidth only: " + writes);
    Cases.check(writes.get(0).contains(" selector=8 count=2 [0 type=1 link=1 lpvid=10 inner=20 min=10 max=50]"
                                       + " [2 type=1 link=1 lpvid=11 inner=21 min=10 max=70]"), writes.get(0));
    Harness.reset();
    twoChannels();
    Cases.eq(0, Cases.jni.JniSetChannelInfo(h(), p(), wanted(ChannelEntry.of(0, 1, 1, 10, 20, -1, -1),
                                                                ChannelEntry.of(2, 1, 1, 11, 21, -1, -1)), 1, false),
             "nothing changed");
    Cases.eq(0, Cases.calls("RM_SetChannelMgmtPortInfo").size(), "no write");
  }

  public static void typesAndLinksFollowTheVersionAndTheRestrictedFlag() {
    Object[][] table = {{1, false, "16,1"}, {0, false, "1"}, {1, true, ""}};
    for (Object[] row : table) {
      Harness.reset();
      twoChannels();
      ChannelInfo info = wanted(ChannelEntry.of(0, 4, 0, 10, 20, -1, -1), ChannelEntry.of(2, 1, 1, 11, 21, -1, -1));
      Cases.eq(0, Cases.jni.JniSetChannelInfo(h(), p(), info, (Integer) row[0], (Boolean) row[1]), "status");
      StringBuilder selectors = new StringBuilder();
      for (String w : Cases.calls("RM_SetChannelMgmtPortInfo")) {
        if (selectors.length() > 0) selectors.append(",");
        selectors.append(w.split(" selector=")[1].split(" ")[0]);
      }
      Cases.eq(row[2], selectors.toString(), "selectors for version " + row[0] + ", restricted " + row[1]);
    }
  }

  public static void anUnknownFunctionNumberIsAppended() {
    twoChannels();
    Cases.eq(0, Cases.jni.JniSetChannelInfo(h(), p(), wanted(ChannelEntry.of(0, 1, 1, 10, 20, -1, -1),
                                                                ChannelEntry.of(2, 1, 1, 11, 21, -1, -1),
                                                                ChannelEntry.of(9, 0, 0, 30, 0, 5, 25)), 1, false),
             "status");
    List<String> writes = Cases.calls("RM_SetChannelMgmtPortInfo");
    Cases.eq(2, writes.size(), "LPVID and bandwidth of the new channel: " + writes);
    Cases.check(writes.get(0).contains(" selector=4 count=3 ") && writes.get(0).contains(
        " [9 type=0 link=0 lpvid=30 inner=0 min=5 max=25]"), writes.get(0));
  }

  public static void shortListsAndASeventeenthChannelAreRefused() {
    twoChannels();
    Cases.eq(4, Cases.jni.JniSetChannelInfo(h(), p(), wanted(ChannelEntry.of(0, 1, 1, 10, 20, -1, -1)), 1, false),
             "list shorter than the table");
    Cases.answer("RM_GetChannelMgmtCNAInfo", 0, adapter(1, 1, 1));
    Cases.answer("RM_GetChannelMgmtPortInfo", 0, table(16, 16).bytes());
    ChannelInfo info = new ChannelInfo();
    for (int i = 0; i < 16; ++i) info.channels.add(ChannelEntry.of(2 * i, 1, 1, 99, 20 + i, -1, -1));
    info.channels.add(ChannelEntry.of(77, 1, 1, 10, 20, -1, -1));
    Cases.eq(4, Cases.jni.JniSetChannelInfo(h(), p(), info, 1, false), "a 17th channel");
    Cases.eq(0, Cases.calls("RM_SetChannelMgmtPortInfo").size(), "nothing written");
    Cases.answer("RM_GetChannelMgmtCNAInfo", 0, adapter(1, 1, 1));
    Cases.answer("RM_GetChannelMgmtPortInfo", 0, table(0, 0).bytes());
    Cases.eq(1, Cases.jni.JniSetChannelInfo(h(), p(), new ChannelInfo(), 1, false), "no channels");
  }

  public static void theFirstFailingKindStopsTheWrites() {
    twoChannels();
    Cases.answer("RM_SetChannelMgmtPortInfo", 0);
    Cases.answer("RM_SetChannelMgmtPortInfo", 21);
    ChannelInfo info = wanted(ChannelEntry.of(0, 1, 0, 11, 22, -1, 70), ChannelEntry.of(2, 1, 1, 11, 21, -1, -1));
    Cases.eq(21, Cases.jni.JniSetChannelInfo(h(), p(), info, 1, false), "status");
    Cases.eq(2, Cases.calls("RM_SetChannelMgmtPortInfo").size(), "link, then LPVID failing; inner and bandwidth not");
  }

  public static void theStateIsWrittenOnlyWhenItChanges() {
    Cases.answer("RM_GetChannelMgmtCNAInfo", 0, adapter(1, 3, 1));
    Cases.eq(0, Cases.jni.JniSetChannelMgmtState(h(), p(), new GenericInt(1), new GenericInt(3)), "unchanged");
    Cases.eq(0, Cases.calls("RM_SetChannelMgmtCNAInfo").size(), "no write");
    Cases.answer("RM_GetChannelMgmtCNAInfo", 0, adapter(1, 3, 1));
    Cases.answer("RM_SetChannelMgmtCNAInfo", 710);
    Cases.eq(710, Cases.jni.JniSetChannelMgmtState(h(), p(), new GenericInt(1), new GenericInt(5)), "library's answer");
    Cases.check(Cases.calls("RM_SetChannelMgmtCNAInfo").get(0).contains(
        " in=01000000010000000100000001000000050000000"), Cases.calls("RM_SetChannelMgmtCNAInfo").get(0));
  }
}
