// The older FCoE chip's pages against the fake library.
public final class OstrelCases {
  static Wwn h() { return Cases.thisHost(); }
  static Wwn p() { return Cases.port(); }

  public static void theChipVersionIsMajorMiddleMinorAndBuild() {
    Cases.Record r = new Cases.Record(72).u8(0, 5).u8(1, 0x61).u8(2, 1).u8(3, 2).u32(16, 1);
    for (int i = 0; i < 4; ++i) r.u32(32 + 4 * i, 10 + i).u32(52 + 4 * i, 20 + i);
    Cases.answer("RM_GetOstrelParams", 0, r.bytes());
    CeeInfo info = new CeeInfo();
    Cases.eq(0, Cases.jni.JniGetOstrelParams(h(), p(), info, true), "status");
    Object[] want = {2, 1, 5, 'a', 1, 20, 10, 21, 11, 22, 12, 23, 13};
    for (int i = 0; i < want.length; ++i) Cases.eq(want[i], info.values[i], "argument " + i);
    Cases.eq(1, Cases.calls("RM_NewThread").size(), "thread notice");
    Cases.eq(1, Cases.calls("RM_ThreadExit").size(), "thread end");
    Cases.answer("RM_GetOstrelParams", 251);
    info = new CeeInfo();
    Cases.eq(251, Cases.jni.JniGetOstrelParams(h(), p(), info, false), "no chip");
    Cases.eq(null, info.values, "nothing set");
  }

  public static void additionalParametersAskForVersionOne() {
    Cases.answer("RM_CEE_GetAddlParams", 0, new Cases.Record(12).u32(0, 1).u8(4, 1).u32(8, 3).bytes());
    CeeAddnlInfo info = new CeeAddnlInfo();
    Cases.eq(0, Cases.jni.JniGetOstrelAddnlParams(h(), p(), info, false), "status");
    Cases.check(Cases.calls("RM_CEE_GetAddlParams").get(0).contains(" in=010000000000000000000000"), "version 1 in");
    Cases.eq(new int[] {1, 1, 3}, info.values, "values");
  }

  public static void etsGroupsReachTheFrontEndInTheirOrder() {
    Cases.Record r = new Cases.Record(72).u32(0, 3).u32(4, 1).u32(8, 3).u32(28, 4);
    for (int i = 0; i < 8; ++i)
      r.u8(12 + i, 0x10 + i).u8(20 + i, 0x20 + i).u8(32 + i, 0x30 + i).u8(40 + i, 0x40 + i).u8(48 + i, 0x50 + i)
          .u8(56 + i, 0x60 + i).u8(64 + i, 0x70 + i);
    Cases.answer("RM_GetEtsPgInfo", 0, r.bytes());
    FcoePgGetInfo info = new FcoePgGetInfo();
    Cases.eq(0, Cases.jni.JniGetEtsPgParams(h(), p(), info, false), "status");
    Cases.eq(3, info.values[0], "maximum");
    Cases.eq(1, info.values[1], "sync");
    Cases.eq(3, info.values[2], "current count");
    Cases.eq(4, info.values[3], "configured count");
    int[] firsts = {0x50, 0x60, 0x70, 0x10, 0x20, 0x30, 0x40};
    for (int k = 0; k < 7; ++k) Cases.eq((byte) firsts[k], ((byte[]) info.values[4 + k])[0], "array " + k);
  }

  public static void anEtsWriteAlwaysCarriesThreeGroups() {
    FcoePgInfo pg = new FcoePgInfo();
    for (int i = 0; i < 8; ++i) { pg.bitmap[i] = (byte) (1 << i); pg.bandwidth[i] = (byte) (i < 3 ? 30 + i : 0); }
    Cases.eq(0, Cases.jni.JniSetEtsPgParams(h(), p(), pg), "status");
    Cases.check(Cases.calls("RM_SetEtsPgInfo").get(0).contains(" in=030000000102040810204080" + "1e1f200000000000"),
                Cases.calls("RM_SetEtsPgInfo").get(0));
    pg.throwAt = 2;
    Harness.reset();
    Cases.eq(MgmtcoreJni.ERROR_JNI_METHOD_INVOKE, Cases.jni.JniSetEtsPgParams(h(), p(), pg), "throwing getter");
    Cases.eq(0, Cases.calls("RM_SetEtsPgInfo").size(), "nothing written");
  }

  public static void aFipReadFollowsItsMode() {
    Cases.Record on = new Cases.Record(32).u32(0, 1).u8(4, 1).u8(24, 2).u8(25, 1).u16(28, 100);
    for (int i = 0; i < 8; ++i) on.u8(8 + i, 0xA0 + i).u8(16 + i, 0xB0 + i);
    Cases.answer("RM_GetFcoeFipParams", 0, on.bytes());
    FcoeFipInfo info = new FcoeFipInfo();
    Cases.eq(0, Cases.jni.JniGetFcoeFipsParams(h(), p(), info, false), "status");
    Cases.eq(java.util.Arrays.asList(1, 0, 100, (byte) 2, (byte) 1, (byte) 1),
             java.util.Arrays.asList(info.values).subList(0, 6), "mode 1 values");
    Cases.eq((byte) 0xB0, ((byte[]) info.values[6])[0], "fabric name from 16");
    Cases.eq((byte) 0xA7, ((byte[]) info.values[7])[7], "switch name from 8");
    Cases.answer("RM_GetFcoeFipParams", 0, new Cases.Record(32).u32(0, 1).u32(8, 0x0EFC05).u16(12, 7).u8(24, 3).bytes());
    info = new FcoeFipInfo();
    Cases.eq(0, Cases.jni.JniGetFcoeFipsParams(h(), p(), info, false), "status");
    Cases.eq(java.util.Arrays.asList(1, 0x0EFC05, 7, (byte) 0, (byte) 0, (byte) 0),
             java.util.Arrays.asList(info.values).subList(0, 6), "mode 0 values");
    Cases.eq(new byte[8], info.values[6], "zero fabric name");
    Cases.eq(new byte[8], info.values[7], "zero switch name");
  }

  public static void aFipWriteFillsOnlyItsModesFields() {
    FcoeFipInfo info = new FcoeFipInfo();
    info.fipMode = 1; info.vlanId = 0x123; info.supported = 3; info.preferred = 2; info.fcMap = 0x0EFC99;
    for (int i = 0; i < 8; ++i) { info.fabric[i] = (byte) (0xB0 + i); info.sw[i] = (byte) (0xA0 + i); }
    Cases.eq(0, Cases.jni.JniSetFcoeFipsParams(h(), p(), info), "mode 1");
    Cases.check(Cases.calls("RM_SetFcoeFipParams").get(0).contains(
        " in=0100000001000000a0a1a2a3a4a5a6a7b0b1b2b3b4b5b6b7030200002301"), Cases.calls("RM_SetFcoeFipParams").get(0));
    Harness.reset();
    info.fipMode = 0;
    Cases.eq(0, Cases.jni.JniSetFcoeFipsParams(h(), p(), info), "mode 0");
    Cases.check(Cases.calls("RM_SetFcoeFipParams").get(0).contains(
        " in=010000000000000099fc0e00230100000000000000000000000000000000"), Cases.calls("RM_SetFcoeFipParams").get(0));
    Harness.reset();
    info.throwIn = "getVlanId";
    Cases.eq(MgmtcoreJni.ERROR_JNI_METHOD_INVOKE, Cases.jni.JniSetFcoeFipsParams(h(), p(), info), "throwing getter");
    Cases.eq(0, Cases.calls("RM_SetFcoeFipParams").size(), "nothing written");
  }

  public static void aChipParameterIdGoesThroughUnchanged() {
    Cases.answer("RM_SetOstrelParam", 21);
    Cases.eq(21, Cases.jni.JniSetOstrelParam(h(), p(), 7, 1), "id 7");
    Cases.check(Cases.calls("RM_SetOstrelParam").get(0).contains(" id=7 value=1"), "call");
  }
}
