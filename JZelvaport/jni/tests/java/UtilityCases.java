// Features, versions and the utility methods against the fake library.
import java.util.List;

public final class UtilityCases {
  static Wwn h() { return Cases.thisHost(); }
  static Wwn p() { return new Wwn(0x10, 0x00, 0x00, 0x1f, 0x2b, 0x12, 0x34, 0xab); }

  public static void oneFeatureAndTheWholeList() {
    Cases.answer("RM_GetHBAFeature", 0, Cases.le(4, 7));
    HbaFeature f = new HbaFeature();
    Cases.eq(0, Cases.jni.JniGetHbaFeature(h(), p(), f, 445), "status");
    Cases.eq(7, f.value, "value");
    Cases.check(Cases.calls("RM_GetHBAFeature").get(0).contains(" tag=445 "), "tag");
    Cases.answer("RM_GetHBAFeature", 251);
    Cases.eq(251, Cases.jni.JniGetHbaFeature(h(), p(), f, 1), "refused");
    byte[] list = new byte[512];
    list[3] = (byte) 0xFF;
    list[511] = 1;
    Cases.answer("RM_GetHBAFeatureList", 0, list);
    Cases.eq(0, Cases.jni.JniGetHbaFeatureList(h(), p(), f), "list");
    Cases.eq(512, f.list.length, "entries");
    Cases.eq(255, f.list[3], "0xFF without sign");
    Cases.eq(1, f.list[511], "the last");
    Cases.check(Cases.calls("RM_GetHBAFeatureList").get(0).contains(" size=512 "), "size");
    Cases.throwInSetter = true;
    Cases.eq(1002, Cases.jni.JniGetHbaFeatureList(h(), p(), f), "a throwing setter");
    Cases.throwInSetter = false;
    Wwn.throwAt = 0;
    Cases.eq(1002, Cases.jni.JniGetHbaFeature(h(), p(), f, 1), "a throwing address read");
    Cases.eq(2, Cases.calls("RM_GetHBAFeature").size(), "feature calls");
  }

  public static void debugOutputTracesTheFeatureRead() {
    Cases.answer("RM_GetHBAFeature", 0, Cases.le(4, 9));
    Cases.jni.JniSetJniDebugMode(1);
    Harness.captureStdout();
    Cases.eq(0, Cases.jni.JniGetHbaFeature(h(), p(), new HbaFeature(), 201), "status");
    String traced = Harness.capturedStdout();
    Cases.jni.JniSetJniDebugMode(0);
    Cases.eq(" JNI: Java_MgmtcoreJni_JniGetHbaFeature()\n JNI: tag=201\n JNI: tag=201, featureValue=9\n"
             + " JNI: Java_MgmtcoreJni_JniGetHbaFeature(): SUCCESS\n", traced, "trace");
    Harness.captureStdout();
    Cases.eq(0, Cases.jni.JniGetHbaFeature(h(), p(), new HbaFeature(), 201), "quiet");
    Cases.jni.JniSaveDriverParameters("/nonexistent-folder/x.dpv", "d", "1", "x", new java.util.ArrayList<>());
    Cases.eq("", Harness.capturedStdout(), "nothing with debug output off");
  }

  public static void theVersionTextFitsOrIsEmpty() {
    Cases.answer("RM_NodaVersion", 0, "3.1.4".getBytes());
    Cases.eq("3.1.4", Cases.jni.JniGetNODAVersion(), "version");
    Cases.check(Cases.calls("RM_NodaVersion").get(0).contains(" size=64 first=0"), "an emptied 64-byte buffer");
    Cases.answer("RM_NodaVersion", 255);
    Cases.eq("", Cases.jni.JniGetNODAVersion(), "too long");
    byte[] full = new byte[64];
    java.util.Arrays.fill(full, (byte) 'v');
    Cases.answer("RM_NodaVersion", 0, full);
    Cases.eq(64, Cases.jni.JniGetNODAVersion().length(), "a text without its NUL stops at the buffer");
  }

  public static void ipv6IsAlwaysThereAndTheSleepIsTheClocks() {
    Cases.check(Cases.jni.JniIsIPV6(), "IPv6");
    Harness.fakeClock();
    long before = Harness.sleptMs();
    Cases.eq(0, Cases.jni.JniKvtSleep(2500), "sleep");
    Cases.eq(2500L, Harness.sleptMs() - before, "slept");
  }

  public static void addressTexts() {
    Cases.eq("192.168.1.20", Cases.jni.JniGetIpAddrString(new IPInfo(0, 23333, 192, 168, 1, 20)), "IPv4");
    String call = Cases.calls("RM_IPtoStrA").get(0);
    Cases.check(call.contains(" address=c0a80114000000000000000000000000255b0000"), call);
    Cases.answer("RM_IPtoStrA", 0, "::".getBytes());
    Cases.eq("::", Cases.jni.JniGetIpAddrString(new IPInfo(1, 80)), "IPv6");
    Cases.check(Cases.calls("RM_IPtoStrA").get(1).contains(" address=" + "00".repeat(16) + "50000100 "),
                "port 80 and the IPv6 flag");
    IPInfo bad = new IPInfo(0, 1, 10, 0, 0, 1);
    bad.throwIn = "getIpVersion";
    Cases.eq("", Cases.jni.JniGetIpAddrString(bad), "a throwing getter");
    Cases.eq("", Cases.jni.JniGetIpAddrString(null), "no holder");
    Cases.eq(2, Cases.calls("RM_IPtoStrA").size(), "library calls");
  }

  public static void theReportAndItsProgress() {
    Cases.eq(0, Cases.jni.JniGetReport("r.xml", "xml"), "xml");
    Cases.answer("RM_GenerateSANReport", 2);
    Cases.eq(0, Cases.jni.JniGetReport("r.csv", "XML"), "upper case");
    List<String> calls = Cases.calls("RM_GenerateSANReport");
    Cases.check(calls.get(0).contains(" file=r.xml format=1 ") && calls.get(1).contains(" file=r.csv format=0 "),
                calls.toString());
    Cases.eq(1003, Cases.jni.JniGetReport(null, "xml"), "no file name");
    Cases.answer("RM_GetReportHostCount", 0, new byte[] {(byte) 200});
    Cases.eq(200, Cases.jni.JniGetReportingStatus(), "200 hosts, without sign");
  }

  public static void aPortEventCarriesFiveTexts() {
    Cases.answer("RM_StatusString", 0, "Success".getBytes());
    Cases.answer("RM_GetHBAFeature", 0, Cases.le(4, 0));
    Cases.answer("RM_GetHBAFeature", 0, Cases.le(4, 1));
    Cases.eq(0, Cases.jni.JniSystemLog(h(), p(), 0, "download done"), "status");
    String call = Cases.calls("RM_SystemLog").get(0);
    Cases.check(call.contains(" type=1 id=0xC0000A07 count=5 texts=10:00:00:1F:2B:12:34:AB|download done|0|Success|"
                              + "Secure Firmware is disabled. "), call);
    List<String> features = Cases.calls("RM_GetHBAFeature");
    Cases.check(features.get(0).contains(" tag=200 ") && features.get(1).contains(" tag=454 "), features.toString());
    Cases.check(Cases.calls("RM_StatusString").get(0).contains(" status=0 size=255 "), "status text room");

    Harness.reset();
    Cases.answer("RM_GetHBAFeature", 251);
    Cases.answer("RM_GetHBAFeature", 251);
    Cases.answer("RM_SystemLog", 2);
    Cases.eq(2, Cases.jni.JniSystemLog(h(), p(), 193, "x"), "not this host's");
    Cases.check(Cases.calls("RM_SystemLog").get(0).contains("|x|193||"), "no fifth text without the generation");
    Cases.eq(2, Cases.calls("RM_GetHBAFeature").size(), "both generations asked");
    Cases.eq(1003, Cases.jni.JniSystemLog(h(), p(), 0, null), "no text");
    Cases.eq(1, Cases.calls("RM_SystemLog").size(), "event calls");
  }
}
