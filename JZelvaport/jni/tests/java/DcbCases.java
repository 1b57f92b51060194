// The DCB and FIP pages against the fake library.
import java.util.List;

public final class DcbCases {
  static Wwn h() { return Cases.thisHost(); }
  static Wwn p() { return Cases.port(); }
  static final int[] NONE = new int[8];

  static int[] list(int... priorities) {
    int[] l = new int[8];
    for (int q : priorities) l[q] = 1;
    return l;
  }

  // A settings record: LLDP, DCBX, PFC bitmaps (operational 0x205: bit 9
  // set), a TLV in entry 0 and 2 of the operational table and one with
  // protocol id 0 in entry 1, groups 0 and 1 of each priority-group section.
  static byte[] cee() {
    Cases.Record r = new Cases.Record(1520);
    r.u32(0, 1).u32(4, 0).u32(8, 1).u32(12, 0).u32(16, 1).u32(20, 1);
    r.u32(40, 1).u32(44, 2).u32(48, 3).u32(52, 1);
    r.u32(64, 0x81).u32(68, 0).u32(72, 1).u32(76, 1).u32(80, 0).u32(84, 1).u32(88, 0);
    r.u32(184, 0x205).u32(188, 0).u32(192, 1);
    for (int at : new int[] {244, 492}) {
      r.u32(at, 1).u32(at + 4, 1);
      r.u32(at + 40, 60).u32(at + 44, 40);
      r.u32(at + 72, 0x0F).u32(at + 76, 0xF0);
      r.u32(at + 104, 8).u32(at + 108, 0x100 | 0x1);
    }
    r.u32(616, 2).u32(620, 1);
    r.u32(656, 1).u32(660, 0x8906).u32(668, 0x08);
    r.u32(672, 2).u32(676, 0).u32(684, 0x10);
    r.u32(688, 2).u32(692, 3260).u32(700, 0x10);
    r.u32(1248, 1).u32(1252, 0x8914).u32(1260, 0x04);
    return r.bytes();
  }

  static byte[] qcn() {
    Cases.Record r = new Cases.Record(228).u32(0, 1);
    r.u32(8, 3).u32(12, 1).u32(48, 0x3).u32(52, 0x1);
    r.u32(144, 3).u32(148, 0).u32(184, 0x80).u32(188, 0x80);
    return r.bytes();
  }

  public static void aGetFillsTenObjectsFromTheRecord() {
    Cases.answer("RM_CNA_GetCEE_Params", 0, cee());
    Cases.answer("RM_GetHBAFeature", 0, Cases.le(4, 1));
    Cases.answer("RM_GetHBAFeature", 0, Cases.le(4, 1));
    Cases.answer("RM_CNA_GetQCN_Params", 0, qcn());
    CnaCeeInfo info = new CnaCeeInfo();
    Cases.eq(0, Cases.jni.JniGetCnaCeeInfo(h(), p(), info, 0, false), "status");
    Cases.eq(1, info.sets, "one setter call");
    Cases.check(info.lldp.tx && !info.lldp.rx && info.lldp.portDesc && !info.lldp.sysDesc && info.lldp.sysName
                && info.lldp.sysCap, "LLDP");
    Cases.check(info.dcbx.enabled && info.dcbx.mode == 1 && info.dcbx.version == 2 && info.dcbx.max == 3, "DCBX");
    Cases.eq(list(0, 7), info.pfcConfig.priorities, "configured PFC");
    Cases.eq(list(0, 2), info.pfcActive.priorities, "operational PFC: bit 9 dropped");
    CeeFeatureInfo f = info.pfcConfig.feature;
    Cases.check(f.enabled && f.willing && !f.advertise && f.error && !f.sync, "PFC feature: sync and error apart");
    Cases.check(info.tlvActive[0] != null && info.tlvActive[0].id == 0x8906 && info.tlvActive[0].selector == 1,
                "TLV entry 0");
    Cases.eq(list(3), info.tlvActive[0].priorities, "TLV priorities");
    Cases.eq(null, info.tlvActive[1], "protocol id 0 stays null");
    Cases.eq(3260, info.tlvActive[2].id, "TLV entry 2");
    Cases.eq(15, info.tlvConfig.length, "table of 15");
    Cases.eq(0x8914, info.tlvConfig[0].id, "configured TLV");
    Cases.eq(new int[] {60, 40, 0, 0, 0, 0, 0, 0}, info.pgConfig.bandwidth, "bandwidths");
    Cases.eq(list(0, 1, 2, 3), info.pgConfig.matrix[0], "group 0");
    Cases.eq(list(4, 5, 6, 7), info.pgConfig.matrix[1], "group 1");
    Cases.eq(list(0), info.pgActive.pg15, "PG15 without bit 8");
    Cases.eq(8, info.pgActive.maxGroups, "maximum groups");
    Cases.eq(list(0, 1), info.qcnConfig.cnpv, "configured QCN");
    Cases.eq(list(7), info.qcnActive.ready, "operational QCN");
    Cases.check(Cases.calls("RM_CNA_GetCEE_Params").get(0).contains(" defaults=0"), "current settings");
  }

  public static void withoutBothQcnFeaturesTheQcnObjectsAreNull() {
    int[][] table = {{0}, {1, 0}};
    for (int[] values : table) {
      Harness.reset();
      Cases.answer("RM_CNA_GetCEE_Params", 0, cee());
      for (int v : values) Cases.answer("RM_GetHBAFeature", 0, Cases.le(4, v));
      CnaCeeInfo info = new CnaCeeInfo();
      info.qcnConfig = new CeeQCNInfo(null, NONE, NONE);
      Cases.eq(0, Cases.jni.JniGetCnaCeeInfo(h(), p(), info, 0, true), "status");
      Cases.eq(null, info.qcnConfig, "configured QCN");
      Cases.eq(null, info.qcnActive, "operational QCN");
      Cases.eq(values.length, Cases.calls("RM_GetHBAFeature").size(), "feature queries");
      Cases.eq(0, Cases.calls("RM_CNA_GetQCN_Params").size(), "no QCN read");
      Cases.check(Cases.calls("RM_CNA_GetCEE_Params").get(0).contains(" defaults=1"), "defaults asked");
    }
  }

  public static void failuresOfTheGetAreOne() {
    Cases.answer("RM_CNA_GetCEE_Params", 222);
    CnaCeeInfo info = new CnaCeeInfo();
    Cases.eq(1, Cases.jni.JniGetCnaCeeInfo(h(), p(), info, 0, false), "no DCB");
    Cases.answer("RM_CNA_GetCEE_Params", 0, cee());
    Cases.answer("RM_GetHBAFeature", 190);
    Cases.eq(1, Cases.jni.JniGetCnaCeeInfo(h(), p(), info, 0, false), "feature query");
    Cases.answer("RM_CNA_GetCEE_Params", 0, cee());
    Cases.answer("RM_GetHBAFeature", 0, Cases.le(4, 1));
    Cases.answer("RM_GetHBAFeature", 0, Cases.le(4, 1));
    Cases.answer("RM_CNA_GetQCN_Params", 1);
    Cases.eq(1, Cases.jni.JniGetCnaCeeInfo(h(), p(), info, 0, false), "QCN read");
    Cases.eq(0, info.sets, "nothing filled");
  }

  public static void adapterTypeThreeReadsThePortThroughGetMac() {
    Wwn port = new Wwn(0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0xcc, 0, 0);
    Cases.answer("RM_CNA_GetCEE_Params", 222);
    Cases.jni.JniGetCnaCeeInfo(h(), port, new CnaCeeInfo(), 3, false);
    Cases.check(Cases.calls("RM_CNA_GetCEE_Params").get(0).contains(" 001f2baabbcc0000"), "bytes through getMac");
    Cases.eq(1, port.macCalls, "getMac called");
    Cases.jni.JniSetCnaCeeInfo(h(), port, CnaCeeInfo.blank(), 3);
    Cases.eq(2, port.macCalls, "getMac called by the set");
    Cases.jni.JniSetCnaCeeInfo(h(), port, CnaCeeInfo.blank(), 2);
    Cases.eq(2, port.macCalls, "not for another type");
  }

  public static void availabilityIsZeroOnAnyFailureWithResultZero() {
    Object[][] table = {{0, 1, 1}, {222, -1, 0}, {0, -1, 0}, {252, 1, 0}};
    for (Object[] row : table) {
      Harness.reset();
      Cases.answer("RM_CNA_GetDcbxPortVars", (Integer) row[0], Cases.le(4, (Integer) row[1]));
      GenericInt answer = new GenericInt(7);
      Cases.eq(0, Cases.jni.JniGetCnaDcbAvailability(h(), p(), answer), "result");
      Cases.eq(row[2], answer.value, "availability for status " + row[0]);
    }
  }

  public static void onlyTheModifiedDcbxIsWrittenAndItsFailureIsItsCommitStatus() {
    CnaCeeInfo info = CnaCeeInfo.blank();
    info.dcbx.modified = true;
    Cases.answer("RM_CNA_SetDcbxPortVars", 21);
    Cases.eq(0, Cases.jni.JniSetCnaCeeInfo(h(), p(), info, 0), "result");
    Cases.eq(21, info.dcbx.commitStatus, "commit status");
    List<String> calls = Cases.calls();
    long writes = calls.stream().filter(l -> l.startsWith("RM_CNA_Set")).count();
    Cases.eq(1L, writes, "one write: " + calls);
    Cases.check(Cases.calls("RM_CNA_SetDcbxPortVars").get(0).contains(" in=01000000020000000300000001000000"),
                "enabled, version, maximum, mode");
  }

  public static void aPortWithoutDcbReportsItsStatusInEveryCommit() {
    CnaCeeInfo info = CnaCeeInfo.blank();
    info.dcbx.modified = info.lldp.modified = info.pfcConfig.modified = info.tlvConfig[1].modified = true;
    info.pgConfig.modified = true;
    for (String op : new String[] {"RM_CNA_SetDcbxPortVars", "RM_CNA_SetLldp", "RM_CNA_SetPFC", "RM_CNA_SetTLV",
                                   "RM_CNA_SetPGSetting"})
      Cases.answer(op, 222);
    Cases.eq(0, Cases.jni.JniSetCnaCeeInfo(h(), p(), info, 0), "result");
    for (CeeSection s : new CeeSection[] {info.dcbx, info.lldp, info.pfcConfig, info.tlvConfig[0], info.pgConfig})
      Cases.eq(222, s.commitStatus, s.getClass().getName());
    Cases.eq(null, info.tlvConfig[1].commitStatus, "TLV status on entry 0 only");
  }

  public static void sectionsAreWrittenFromTheirLists() {
    CnaCeeInfo info = CnaCeeInfo.blank();
    info.pfcConfig = new CeePFCInfo(new CeeFeatureInfo(0, true, true, false, true, false), list(3, 4));
    info.pfcConfig.modified = true;
    info.tlvConfig[0] = new CeeTLVInfo(new CeeFeatureInfo(2, true, false, false, false, false), 1, 0x8906, list(3));
    info.tlvConfig[1] = new CeeTLVInfo(null, 2, 0, list(5));
    info.tlvConfig[2] = new CeeTLVInfo(null, 2, 3260, list(6));
    info.tlvConfig[1].modified = true;
    int[][] matrix = new int[8][];
    for (int g = 0; g < 8; ++g) matrix[g] = list(g);
    info.pgConfig = new CeePriorityGroup(new CeeFeatureInfo(1, true, false, true, false, false), matrix,
                                         new int[] {1, 1}, new int[] {50, 50}, 8);
    info.pgConfig.modified = true;
    Cases.eq(0, Cases.jni.JniSetCnaCeeInfo(h(), p(), info, 0), "result");
    String pfc = Cases.calls("RM_CNA_SetPFC").get(0);
    Cases.check(pfc.contains(" in=18000000" + "00000000" + "01000000" + "01000000" + "00000000" + "00000000"
                             + "01000000"), "PFC: bitmap, then the feature: " + pfc);
    String tlv = Cases.calls("RM_CNA_SetTLV").get(0);
    String entries = tlv.substring(tlv.indexOf(" in=") + 4 + 80, tlv.indexOf(" in=") + 4 + 80 + 96);
    Cases.eq("01000000" + "06890000" + "00000000" + "08000000" + "00000000".repeat(4) + "00000000".repeat(4), entries,
             "entry 0 written, entry 1 (protocol id 0) and 2 not");
    String pg = Cases.calls("RM_CNA_SetPGSetting").get(0);
    String body = pg.substring(pg.indexOf(" in=") + 4);
    Cases.eq("32000000" + "32000000" + "00000000".repeat(6), body.substring(80, 144), "bandwidths, a short list");
    Cases.eq("01000000" + "02000000" + "04000000" + "08000000", body.substring(144, 176), "group bitmaps");
    Cases.eq("03000000", body.substring(216, 224), "PG15 from a list of two");
  }

  public static void withNothingModifiedTheResultIsTheQcnQuery() {
    Cases.answer("RM_GetHBAFeature", 190);
    Cases.eq(190, Cases.jni.JniSetCnaCeeInfo(h(), p(), CnaCeeInfo.blank(), 0), "feature query");
    Harness.reset();
    Cases.eq(0, Cases.jni.JniSetCnaCeeInfo(h(), p(), CnaCeeInfo.blank(), 0), "readable features");
    long writes = Cases.calls().stream().filter(l -> l.startsWith("RM_CNA_Set")).count();
    Cases.eq(0L, writes, "nothing written");
  }

  public static void aModifiedQcnIsWrittenWhenBothFeaturesHoldIt() {
    CnaCeeInfo info = CnaCeeInfo.blank();
    info.qcnConfig.modified = true;
    Cases.answer("RM_GetHBAFeature", 0, Cases.le(4, 1));
    Cases.answer("RM_GetHBAFeature", 0, Cases.le(4, 1));
    Cases.answer("RM_CNA_SetQCN_Params", 5);
    Cases.eq(0, Cases.jni.JniSetCnaCeeInfo(h(), p(), info, 0), "result: the query's");
    Cases.eq(5, info.qcnConfig.commitStatus, "commit status");
    Cases.check(Cases.calls("RM_CNA_SetQCN_Params").get(0).contains(" in=00000000" + "00000000" + "01000000".repeat(3)),
                "enabled, willing and advertise from isEnabled");
  }

  public static void aThrowingCommitStatusIs1002() {
    CnaCeeInfo info = CnaCeeInfo.blank();
    info.dcbx.modified = info.lldp.modified = true;
    Cases.throwInSetter = true;
    Cases.eq(MgmtcoreJni.ERROR_JNI_METHOD_INVOKE, Cases.jni.JniSetCnaCeeInfo(h(), p(), info, 0), "result");
    Cases.eq(0, Cases.calls("RM_CNA_SetLldp").size(), "later sections not written");
  }

  // ---- FIP -----------------------------------------------------------------------------

  static byte[] fip(int fcMapLast, int vlan) {
    return new Cases.Record(12).u8(0, 1).u8(4, 0x0E).u8(5, 0xFC).u8(6, fcMapLast).u8(7, 1).u16(8, vlan).bytes();
  }
  static byte[] fcf(int flags, int vlan) {
    Cases.Record r = new Cases.Record(32).u8(0, 2).u8(1, 1).u32(4, flags).u16(8, vlan);
    for (int i = 0; i < 8; ++i) r.u8(12 + i, 0xF0 + i).u8(20 + i, 0xE0 + i);
    return r.bytes();
  }

  public static void aFipReadFillsBothParts() {
    Cases.answer("RM_CNA_FCOE_GetFIPParams", 0, fip(0x2A, 100));
    Cases.answer("RM_CNA_FCOE_GetFCFConnectList", 0, fcf(0x21, 200));
    ZtFcoeFipInfo info = new ZtFcoeFipInfo();
    Cases.eq(0, Cases.jni.JniGetFip(h(), p(), info), "status");
    Cases.eq(java.util.Arrays.asList(1, 2, 0x2A, 100, 1, 200, 1), java.util.Arrays.asList(info.values).subList(0, 7),
             "values");
    Cases.eq((byte) 0xF0, ((byte[]) info.values[7])[0], "fabric name");
    Cases.eq((byte) 0xE7, ((byte[]) info.values[8])[7], "switch name");
    Cases.eq(0x21, info.values[9], "flags");
  }

  public static void aFailingFcfReadStillFillsTheObject() {
    Cases.answer("RM_CNA_FCOE_GetFIPParams", 0, fip(5, 7));
    Cases.answer("RM_CNA_FCOE_GetFCFConnectList", 251, fcf(0x21, 200));
    ZtFcoeFipInfo info = new ZtFcoeFipInfo();
    Cases.eq(251, Cases.jni.JniGetFip(h(), p(), info), "the list's status");
    Cases.eq(java.util.Arrays.asList(1, 0, 5, 7, 1, 0, 0), java.util.Arrays.asList(info.values).subList(0, 7),
             "CIN values, zero CEE values");
    Cases.eq(new byte[8], info.values[7], "zero fabric name");
    Cases.answer("RM_CNA_FCOE_GetFIPParams", 251);
    info = new ZtFcoeFipInfo();
    Cases.eq(251, Cases.jni.JniGetFip(h(), p(), info), "FIP read failing");
    Cases.eq(null, info.values, "untouched");
  }

  public static void fipWritesFollowTheChangedFlags() {
    ZtFcoeFipInfo info = new ZtFcoeFipInfo();
    Cases.eq(0, Cases.jni.JniSetFip(h(), p(), info), "nothing changed");
    Cases.eq(0, Cases.calls().size(), "nothing written: " + Cases.calls());
    info.ceeChanged = true;
    info.ceeVersion = 0x102; info.ceeVlan = 0x10064; info.ceeValid = 1; info.ceeFlags = 0x101;
    for (int i = 0; i < 8; ++i) { info.fabric[i] = (byte) (0xF0 + i); info.sw[i] = (byte) (0xE0 + i); }
    Cases.eq(0, Cases.jni.JniSetFip(h(), p(), info), "CEE only");
    Cases.eq(1, Cases.calls("RM_CNA_FCOE_SetFCFConnectList").size(), "one FCF write");
    Cases.eq(0, Cases.calls("RM_CNA_FCOE_SetFIPParams").size(), "no FIP write");
    Cases.check(Cases.calls("RM_CNA_FCOE_SetFCFConnectList").get(0).contains(
        " in=0201000021010000" + "64000000" + "f0f1f2f3f4f5f6f7" + "e0e1e2e3e4e5e6e7"), "version, one entry, flags");
    Harness.reset();
    info.ceeValid = 0;
    info.cinChanged = true;
    info.fcMap = 0x1FF; info.cinVlan = 0x2005; info.version = 0x101;
    Cases.answer("RM_CNA_FCOE_SetFCFConnectList", 1);
    Cases.eq(100, Cases.jni.JniSetFip(h(), p(), info), "FCF write failing");
    Cases.check(Cases.calls("RM_CNA_FCOE_SetFCFConnectList").get(0).contains(" in=0201000001000000"),
                "low flag byte without the VLAN bit");
    Cases.check(Cases.calls("RM_CNA_FCOE_SetFIPParams").get(0).contains(" in=01000000" + "0efcff01" + "0520"),
                "FC-MAP starts 0E FC: " + Cases.calls("RM_CNA_FCOE_SetFIPParams").get(0));
    Harness.reset();
    Cases.answer("RM_CNA_FCOE_SetFIPParams", 251);
    Cases.eq(251, Cases.jni.JniSetFip(h(), p(), info), "FIP write failing");
  }

  public static void aThrowingFipGetterWritesNothing() {
    ZtFcoeFipInfo info = new ZtFcoeFipInfo();
    info.ceeChanged = info.cinChanged = true;
    info.throwIn = "getFcMap";
    Cases.eq(MgmtcoreJni.ERROR_JNI_METHOD_INVOKE, Cases.jni.JniSetFip(h(), p(), info), "result");
    Cases.eq(0, Cases.calls().size(), "nothing written: " + Cases.calls());
  }
}
