// The maintenance reads and the firmware pages against the fake library.
import java.util.ArrayList;
import java.util.Arrays;

public final class MaintenanceCases {
  static Wwn h() { return Cases.thisHost(); }
  static Wwn p() { return Cases.port(); }

  static byte[] loadList(int count, int entries) {
    Cases.Record r = new Cases.Record(6404).u32(0, count);
    for (int i = 0; i < entries; ++i) {
      int at = 4 + 100 * i;
      r.u32(at, i + 1).u32(at + 4, i - 1).u32(at + 8, 0x1000 * i).u32(at + 12, 0x800).u32(at + 16, 0xA0 + i)
          .u32(at + 20, 0xB0 + i).text(at + 24, "image " + i).u32(at + 48, i % 2).text(at + 52, "type " + i)
          .text(at + 76, "rev " + i);
    }
    return r.bytes();
  }

  public static void aLoadListAddsItsEntriesInFront() {
    Cases.answer("RM_DiagGetLoadListParams", 0, loadList(2, 2));
    ArrayList<Object> list = new ArrayList<>(Arrays.asList("old"));
    Cases.eq(0, Cases.jni.JniGetLoadListParams(h(), p(), list), "status");
    Cases.eq(3, list.size(), "entries");
    Cases.eq("old", list.get(2), "the earlier element after the new ones");
    LoadListParamsEntry e = (LoadListParamsEntry) list.get(1);
    Cases.eq(Arrays.asList(0x1000, 0x800, 2, 0), Arrays.asList(e.values).subList(0, 4), "start, length, next, prev");
    Cases.eq(new int[] {0xA1, 0xB1}, e.values[4], "image words");
    Cases.eq(Arrays.asList("type 1", "image 1", "rev 1", 1), Arrays.asList(e.values).subList(5, 9), "texts and flag");
  }

  public static void countsPastTheRecordsRoomStopThere() {
    Cases.answer("RM_DiagGetLoadListParams", 0, loadList(70, 64));
    ArrayList<Object> list = new ArrayList<>();
    Cases.eq(0, Cases.jni.JniGetLoadListParams(h(), p(), list), "load list");
    Cases.eq(64, list.size(), "load-list entries");
    Cases.Record map = new Cases.Record(516).u32(0, 130);
    for (int i = 0; i < 128; ++i) map.u8(4 + 4 * i, i == 0 ? 2 : 1).u8(5 + 4 * i, i + 1);
    Cases.answer("RM_DiagGetLoopMap", 0, map.bytes());
    list.clear();
    Cases.eq(0, Cases.jni.JniGetLoopMap(h(), p(), list), "loop map");
    Cases.eq(128, list.size(), "loop-map entries");
    Cases.eq(Arrays.asList((byte) 2, (byte) 1), Arrays.asList(((LoopMapEntry) list.get(0)).values), "the first entry");
    Cases.eq(Arrays.asList((byte) 1, (byte) 128), Arrays.asList(((LoopMapEntry) list.get(127)).values), "the last entry");
  }

  public static void emptyListsAddNothingAndFailuresAreReturned() {
    Cases.answer("RM_DiagGetLoadListParams", 0, loadList(0, 0));
    Cases.answer("RM_DiagGetLoopMap", 0, new byte[516]);
    ArrayList<Object> list = new ArrayList<>();
    Cases.eq(0, Cases.jni.JniGetLoadListParams(h(), p(), list), "load list");
    Cases.eq(0, Cases.jni.JniGetLoopMap(h(), p(), list), "loop map");
    Cases.eq(0, list.size(), "entries");
    Cases.answer("RM_DiagGetLoadListParams", 2, loadList(3, 3));
    Cases.answer("RM_DiagGetLoopMap", 190);
    Cases.eq(2, Cases.jni.JniGetLoadListParams(h(), p(), list), "refused load list");
    Cases.eq(190, Cases.jni.JniGetLoopMap(h(), p(), list), "refused loop map");
    Cases.eq(0, list.size(), "entries after refusals");
  }

  public static void pciRegistersOfAnOlderBoard() {
    Cases.Record r = new Cases.Record(320).u16(0, 0x1F2B).u16(2, 0xF100).u16(4, 0x0146).u16(6, 0x0010)
        .u8(8, 3).u8(11, 0x0C).u8(14, 0x80).u32(16, 0xFE000004L).u32(36, 0x6001).u32(40, 7).u16(44, 0x1F2B)
        .u16(46, 0xF100).u32(48, 0xFD000000L).u8(52, 0x58).u8(60, 11).u8(61, 1).u8(63, 0xFF).u32(316, 2);
    for (int i = 0; i < 48; ++i) r.u32(64 + 4 * i, 0x100 + i);
    Cases.answer("RM_DiagReadPCIRegistersV2", 0, r.bytes());
    PciRegisters regs = new PciRegisters();
    Cases.eq(0, Cases.jni.JniReadPciRegisters(h(), p(), regs), "status");
    Object[] v = regs.values;
    Cases.eq(Arrays.asList(0x1F2B, 0xF100, 0x0146, 0x0010), Arrays.asList(v).subList(0, 4), "16-bit words zero-extended");
    Cases.eq(Arrays.asList((byte) 3, (byte) 0, (byte) 0, (byte) 0x0C, (byte) 0, (byte) 0, (byte) 0x80, (byte) 0),
             Arrays.asList(v).subList(4, 12), "header bytes");
    Cases.eq(new int[] {0xFE000004, 0, 0, 0, 0, 0x6001}, v[12], "base addresses");
    Cases.eq(Arrays.asList(7, 0x1F2B, 0xF100, 0xFD000000, (byte) 0x58, (byte) 11, (byte) 1, (byte) 0, (byte) 0xFF),
             Arrays.asList(v).subList(13, 22), "the rest of the header");
    int[] words = (int[]) v[22];
    Cases.eq(63, words.length, "device-specific words");
    Cases.eq(0x100 + 47, words[47], "the last word read");
    for (int i = 48; i < 63; ++i) Cases.eq(0, words[i], "word " + i);
    Cases.eq(2, v[23], "the board class as the flag");
    Cases.answer("RM_DiagReadPCIRegistersV2", 63);
    PciRegisters untouched = new PciRegisters();
    Cases.eq(63, Cases.jni.JniReadPciRegisters(h(), p(), untouched), "refused");
    Cases.eq(0, untouched.calls, "setter calls");
  }

  public static void theWakeupParametersGoOutAsPairs() {
    Cases.Record r = new Cases.Record(64);
    for (int i = 0; i < 16; ++i) r.u32(4 * i, 100 + i);
    Cases.answer("RM_DiagGetWakeupParams", 0, r.bytes());
    WakeupParams w = new WakeupParams();
    Cases.eq(0, Cases.jni.JniGetWakeupParams(h(), p(), w), "status");
    Object[] v = w.values;
    Cases.eq(new int[] {100, 101}, v[0], "initial load");
    Cases.eq(102, v[1], "flags");
    for (int k = 0; k < 6; ++k) Cases.eq(new int[] {103 + 2 * k, 104 + 2 * k}, v[2 + k], "pair " + k);
    Cases.eq(115, v[8], "has expansion ROM");
  }

  public static void theBeacon() {
    Cases.eq(0, Cases.jni.JniChangeBeaconState(h(), p(), new GenericInt(1)), "switch on");
    Cases.check(Cases.calls("RM_DiagBeacon").get(0).contains(" state=1 "), "state");
    GenericInt state = new GenericInt(7);
    Cases.answer("RM_DiagBeaconState", 0, Cases.le(4, 1));
    Cases.eq(0, Cases.jni.JniGetBeaconState(h(), p(), state), "get");
    Cases.eq(1, state.value, "state");
    Cases.answer("RM_DiagBeaconState", 2, Cases.le(4, 0));
    Cases.eq(2, Cases.jni.JniGetBeaconState(h(), p(), state), "refused get");
    Cases.eq(1, state.sets, "no set after a refusal");
    GenericInt bad = new GenericInt(1);
    bad.throwing = true;
    Cases.eq(1002, Cases.jni.JniChangeBeaconState(h(), p(), bad), "a throwing getter");
    Cases.eq(1, Cases.calls("RM_DiagBeacon").size(), "beacon calls");
  }

  public static void firmwareWrappersPassTheNameAndStatus() {
    Cases.eq(0, Cases.jni.JniSendHBAFile(h(), p(), "fw image.grp"), "send");
    Cases.check(Cases.calls("RM_SendHBAFileA").get(0).contains(" to=fw image.grp from=fw image.grp "), "the name twice");
    Cases.answer("RM_VerifyFirmwareA", 195);
    Cases.eq(195, Cases.jni.JniVerifyFirmware(h(), p(), "a.grp"), "verify");
    Cases.answer("RM_VerifyOstrelFirmwareFileA", 200);
    Cases.eq(200, Cases.jni.JniVerifyOstrelFirmwareFile("missing.bin"), "chip image");
    Cases.eq(0, Cases.jni.JniResetHBA(h(), p()), "reset");
    Cases.eq(0, Cases.jni.JniPerformDownload(h(), p(), "anything"), "perform download");
    Cases.eq(4, Cases.calls().size(), "library calls: " + Cases.calls());
  }

  public static void downloadsPauseASecondWhateverTheyAnswer() {
    Harness.fakeClock();
    for (String[] row : new String[][] {{"RM_DownloadFirmwareA", "d"}, {"RM_OstrelDownloadA", "o"}}) {
      Cases.answer(row[0], 2);
      long before = Harness.sleptMs();
      int status = row[1].equals("d") ? Cases.jni.JniDownloadFirmware(h(), p(), "a.grp")
                                      : Cases.jni.JniOstrelDownload(h(), p(), "a.bin");
      Cases.eq(2, status, row[0]);
      Cases.eq(1000L, Harness.sleptMs() - before, "pause after " + row[0]);
      Cases.check(Cases.calls(row[0]).get(0).contains(" flags=0 "), "control word");
    }
  }

  public static void aNameOf256BytesOrMoreIsRefused() {
    char[] fill = new char[300];
    Arrays.fill(fill, 'x');
    String name = new String(fill);
    Cases.eq(4, Cases.jni.JniSendHBAFile(h(), p(), name), "send");
    Cases.eq(4, Cases.jni.JniVerifyFirmware(h(), p(), name), "verify");
    Cases.eq(4, Cases.jni.JniVerifyOstrelFirmwareFile(name), "chip image");
    Cases.eq(4, Cases.jni.JniDownloadFirmware(h(), p(), name), "download");
    Cases.eq(4, Cases.jni.JniOstrelDownload(h(), p(), name), "chip download");
    Cases.eq(4, Cases.jni.JniSendHBAFile(h(), p(), name.substring(0, 256)), "256 bytes");
    Cases.eq(0, Cases.calls().size(), "library calls");
    Cases.eq(0, Cases.jni.JniSendHBAFile(h(), p(), name.substring(0, 255)), "255 bytes");
    Cases.eq(1, Cases.calls().size(), "library calls");
  }
}
