// The virtual port and transceiver pages against the fake library.
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.Arrays;
import java.util.List;

public final class VportCases {
  static Wwn h() { return Cases.thisHost(); }
  static Wwn p() { return Cases.port(); }

  public static void readinessFlagsGoInTheFrontEndsOrder() {
    Cases.answer("RM_VPReadyStatus", 0, Cases.le(4, 0x1F), Cases.le(4, 0));
    HbaAttributes a = new HbaAttributes();
    Cases.eq(0, Cases.jni.JniGetNpivSupport(h(), p(), a), "status");
    Cases.eq(Arrays.asList(true, true, true, true, true, false, false, false, false, false), Arrays.asList(a.npiv),
             "flags");
    Cases.answer("RM_VPReadyStatus", 0, Cases.le(4, 0xE4), Cases.le(4, 6));
    Cases.eq(0, Cases.jni.JniGetNpivSupport(h(), p(), a), "status");
    Cases.eq(Arrays.asList(true, false, false, false, false, true, true, true, true, true), Arrays.asList(a.npiv),
             "flags and the second word's bits 1 and 2");
    Cases.answer("RM_VPReadyStatus", 3);
    a.npiv = null;
    Cases.eq(3, Cases.jni.JniGetNpivSupport(h(), p(), a), "refused");
    Cases.eq(null, a.npiv, "untouched");
  }

  public static void countsTakeASecondCallSizedByTheFirst() {
    Cases.answer("RM_VPList", 7, Cases.le(4, 300));
    Cases.answer("RM_VPList", 0, Cases.le(4, 300));
    GenericInt count = new GenericInt();
    Cases.eq(0, Cases.jni.JniGetVportCount(h(), p(), count), "status");
    Cases.eq(300, count.value, "count");
    List<String> calls = Cases.calls("RM_VPList");
    Cases.check(calls.get(0).contains(" room=256 ") && calls.get(1).contains(" room=300 "), calls.toString());
    Cases.answer("RM_VPList", 7, Cases.le(4, 0x80000000L));
    Cases.eq(35, Cases.jni.JniGetVportCount(h(), p(), count), "a count no buffer may take");
    Cases.eq(3, Cases.calls("RM_VPList").size(), "no second call");
    Cases.answer("RM_VPList", 251);
    Cases.eq(251, Cases.jni.JniGetVportCount(h(), p(), count), "refused");
    Cases.eq(1, count.sets, "set once");
  }

  static byte[] vport(int fcId, String name, int flags, int checklist) {
    return new Cases.Record(344).u8(0, 3).u8(4, 0x28).u8(11, 0x11).u8(12, 0x29).u8(19, 0x22).text(20, name)
        .u32(280, fcId).u8(286, flags).u32(308, checklist).bytes();
  }

  public static void oneVportsAttributes() {
    Cases.answer("RM_VPGetAttributes", 0, vport(0x010203, "vp one", 3, 0));
    VportInfo info = new VportInfo();
    Wwn v = new Wwn(0x28, 0, 0, 0, 0, 0, 0, 0x11);
    Cases.eq(0, Cases.jni.JniGetVportInfo(h(), p(), v, info), "status");
    Cases.eq(Arrays.asList(0x010203, "vp one", true), Arrays.asList(info.info), "fc id, name, flag bit 0");
    Cases.check(Cases.calls("RM_VPGetAttributes").get(0).contains(" vport=2800000000000011 version=3 "), "request");
    byte[] full = vport(1, "", 0, 0);
    for (int i = 20; i < 276; ++i) full[i] = 'n';
    Cases.answer("RM_VPGetAttributes", 0, full);
    Cases.eq(0, Cases.jni.JniGetVportInfo(h(), p(), v, info), "a name without its NUL");
    Cases.eq(256, ((String) info.info[1]).length(), "read to the field's end");
    Cases.answer("RM_VPGetAttributes", 110);
    info.info = null;
    Cases.eq(110, Cases.jni.JniGetVportInfo(h(), p(), v, info), "refused");
    Cases.eq(null, info.info, "untouched");
    Cases.eq(0, Cases.jni.JniDeleteVport(h(), p(), v), "delete");
    Cases.check(Cases.calls("RM_VPDelete").get(0).contains(" vport=2800000000000011 "), "deleted vport");
  }

  public static void explicitAndAutomaticCreations() {
    VportCreateInfo c = new VportCreateInfo();
    c.wwpn = new Wwn(0x28, 1, 1, 1, 1, 1, 1, 1);
    c.wwnn = new Wwn(0x29, 2, 2, 2, 2, 2, 2, 2);
    Cases.answer("RM_VPCreate", 0, vport(5, "x", 0, 0xFF));
    Cases.eq(0, Cases.jni.JniCreateVport(h(), p(), c), "explicit");
    String call = Cases.calls("RM_VPCreate").get(0);
    Cases.check(call.contains(" version=3 wwpn=2801010101010101 wwnn=2902020202020202 name=vport "), call);
    Cases.eq("2801010101010101", c.wwpn.hex(), "the WWPN holder is left");
    Cases.eq("2900000000000022", c.wwnn.hex(), "the WWNN holder takes the record's");
    Cases.eq(Arrays.asList(true, true, true, true, true, true, true, true), Arrays.asList(c.created).subList(2, 10),
             "flags");
    Cases.check(c.created[0] == c.wwpn && c.created[1] == c.wwnn, "the holders passed back");

    c = new VportCreateInfo();
    c.auto = true;
    c.wwnn = new Wwn(0x29, 3, 3, 3, 3, 3, 3, 3);
    Cases.answer("RM_VPAutoGenCreate", 0, vport(5, "x", 0, 0x10));
    Cases.eq(0, Cases.jni.JniCreateVport(h(), p(), c), "automatic");
    call = Cases.calls("RM_VPAutoGenCreate").get(0);
    Cases.check(call.contains(" wwpn=0000000000000000 wwnn=2903030303030303 "), call);
    Cases.eq("2800000000000011", c.wwpn.hex(), "generated WWPN");
    Cases.eq("2900000000000022", c.wwnn.hex(), "WWNN");
    Cases.eq(Arrays.asList(false, false, false, false, true, false, false, false),
             Arrays.asList(c.created).subList(2, 10), "flags");
  }

  public static void aVportThatCannotBecomeActiveIsDeletedUnlessTheFabricAllows() {
    VportCreateInfo c = new VportCreateInfo();
    Cases.answer("RM_VPCreate", 241, vport(5, "x", 0, 0x7F));
    Cases.eq(241, Cases.jni.JniCreateVport(h(), p(), c), "bit 7 clear");
    Cases.eq(1, Cases.calls("RM_VPDelete").size(), "deleted");
    Cases.check(Cases.calls("RM_VPDelete").get(0).contains(" vport=2800000000000011 "), "the new vport");
    Cases.eq("0000000000000000", c.wwnn.hex(), "nothing written back");
    Cases.answer("RM_VPCreate", 241, vport(5, "x", 0, 0xC0));
    Cases.eq(241, Cases.jni.JniCreateVport(h(), p(), c), "bits 6 and 7 set");
    Cases.eq(1, Cases.calls("RM_VPDelete").size(), "kept");
    Cases.answer("RM_VPCreate", 237);
    Cases.eq(237, Cases.jni.JniCreateVport(h(), p(), c), "exists");
    Cases.eq(Arrays.asList(false, false, false, false, false, false, false, false),
             Arrays.asList(c.created).subList(2, 10), "a record the library did not fill");
    Cases.eq(1, Cases.calls("RM_VPDelete").size(), "no deletion for other failures");
  }

  public static void namesAndHoldersAreChecked() {
    VportCreateInfo c = new VportCreateInfo();
    char[] fill = new char[128];
    Arrays.fill(fill, 'v');
    c.name = new String(fill);
    Cases.eq(4, Cases.jni.JniCreateVport(h(), p(), c), "a name of 128 bytes");
    c.name = null;
    Cases.eq(1003, Cases.jni.JniCreateVport(h(), p(), c), "no name");
    c.name = "v";
    c.wwnn = null;
    Cases.eq(1002, Cases.jni.JniCreateVport(h(), p(), c), "no WWNN holder");
    Cases.eq(0, Cases.calls().size(), "library calls");
    c.wwnn = new Wwn();
    c.name = new String(fill, 0, 127);
    Cases.eq(0, Cases.jni.JniCreateVport(h(), p(), c), "127 bytes fit");
  }

  // ---- transceiver -------------------------------------------------------------------------

  public static void theTransceiverRecordInOneSetterCall() {
    Cases.Record r = new Cases.Record(948).u32(0, 1).u8(584, 1).u8(585, 1).u8(586, 0).u8(588, 3).u8(589, 4)
        .u8(590, 7).u8(591, 0x55).u16(592, 850).u8(616, 0xAA).u8(617, 0xBB).u8(618, 0xCC)
        .text(620, "KORVAT-OPTICS-18B").text(638, "PN-1").text(656, "A1").text(662, "SN123").text(680, "20261228");
    r.b.putFloat(596, 36.125f).putFloat(600, 3.3125f).putFloat(604, 7.071f).putFloat(608, 0.5623f)
        .putFloat(612, 0.0001234f);
    byte[] record = r.bytes();
    record[637] = 'X';  // the vendor name fills its 18 bytes
    Cases.answer("RM_GetSffData", 0, record);
    HbaDigitalDiagnostics d = new HbaDigitalDiagnostics();
    Cases.eq(0, Cases.jni.JniGetSffData(h(), p(), d, true), "status");
    Object[] v = d.values;
    Cases.eq("KORVAT-OPTICS-18BX", v[0], "vendor name cut at 18");
    Cases.eq(Arrays.asList("SN123", "20261228", "PN-1", "A1"), Arrays.asList(v).subList(1, 5), "texts");
    Cases.eq(new int[] {0xAA, 0xBB, 0xCC}, v[5], "OUI without sign");
    Cases.eq(Arrays.asList(3, 4, 7, 850L, 0), Arrays.asList(v).subList(6, 11), "bytes; speed 0 for version 1");
    Cases.eq(Arrays.asList(0.5623f, 0.0001234f, 3.3125f, 36.125f, 7.071f), Arrays.asList(v).subList(11, 16),
             "floats in full precision");
    Cases.eq(Arrays.asList(true, true, false, 1), Arrays.asList(v).subList(16, 20), "flags and version");
    Cases.check(Cases.calls("RM_GetSffData").get(0).contains(" size=948 "), "size");
    r.u32(0, 2);
    Cases.answer("RM_GetSffData", 0, r.bytes());
    Cases.eq(0, Cases.jni.JniGetSffData(h(), p(), d, false), "version 2");
    Cases.eq(0x55, d.values[10], "speed byte");
    Cases.answer("RM_GetSffData", 251);
    d.values = null;
    Cases.eq(251, Cases.jni.JniGetSffData(h(), p(), d, true), "refused");
    Cases.eq(null, d.values, "untouched");
    Cases.eq(2, Cases.calls("RM_ThreadExit").size(), "notices");
  }
}
