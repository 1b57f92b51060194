// The older FCoE chip's pages against the real library with a lab of one
// chip board (kvt.chip), whose firmware version bytes are 5, 0x61, 1, 2.
public final class ChipLabCases {
  static Wwn h() { return Cases.thisHost(); }
  static Wwn chip() { return LabCases.wwn("kvt.chip"); }

  public static void theChipVersionReads215BuildA() {
    CeeInfo info = new CeeInfo();
    Cases.eq(0, Cases.jni.JniGetOstrelParams(h(), chip(), info, false), "status");
    Cases.eq(java.util.Arrays.asList(2, 1, 5, 'a'), java.util.Arrays.asList(info.values).subList(0, 4), "version");
  }

  public static void anEtsWriteCarriesThreeGroups() {
    FcoePgInfo pg = new FcoePgInfo();
    pg.bitmap[0] = 0x0F; pg.bitmap[1] = 0x30; pg.bitmap[2] = (byte) 0xC0;
    pg.bandwidth[0] = 50; pg.bandwidth[1] = 30; pg.bandwidth[2] = 20;
    Cases.eq(0, Cases.jni.JniSetEtsPgParams(h(), chip(), pg), "write");
    FcoePgGetInfo info = new FcoePgGetInfo();
    Cases.eq(0, Cases.jni.JniGetEtsPgParams(h(), chip(), info, false), "read");
    Cases.eq(3, info.values[3], "configured count");
    Cases.eq((byte) 0x30, ((byte[]) info.values[9])[1], "configured bitmap of group 1");
    Cases.eq((byte) 20, ((byte[]) info.values[10])[2], "configured bandwidth of group 2");
  }

  public static void parameterIdSevenIsRefusedByTheLibrary() {
    Cases.eq(21, Cases.jni.JniSetOstrelParam(h(), chip(), 7, 1), "id 7");
    Cases.eq(0, Cases.jni.JniSetOstrelParam(h(), chip(), 3, 5), "FCoE class of service");
    CeeInfo info = new CeeInfo();
    Cases.eq(0, Cases.jni.JniGetOstrelParams(h(), chip(), info, true), "read");
    Cases.eq(5, info.values[10], "configured class of service");
  }
}
