// The dump page against the fake library.
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

public final class DumpCases {
  static Wwn h() { return Cases.thisHost(); }
  static Wwn p() { return Cases.port(); }

  static byte[] names(int count, int held) {
    Cases.Record r = new Cases.Record(8 + 256 * held).u32(0, count);
    for (int i = 0; i < held; ++i) r.text(8 + 256 * i, "dump" + i + ".dmp");
    return r.bytes();
  }

  public static void startsAndDeletesPassTheirStatus() {
    Cases.answer("RM_GenerateDump", 251);
    Cases.eq(251, Cases.jni.JniGenerateDump(h(), p()), "dump");
    Mac mac = new Mac();
    for (int i = 0; i < 8; ++i) mac.bytes[i] = (byte) (0xA0 + i);
    Cases.eq(0, Cases.jni.JniGenerateEfdDump(h(), mac, 3), "EFD dump");
    Cases.check(Cases.calls("RM_GenerateEfdDump").get(0).contains(" a0a1a2a3a4a5a6a7 kind=3 last=0 "),
                "all eight bytes, the kind and 0");
    Cases.eq(0, Cases.jni.JniDeleteDumpFiles(h(), p()), "delete");
    Cases.eq(1, Cases.calls("RM_DeleteDumpFiles").size(), "deleted");
  }

  public static void theFolderAndTheRetentionCount() {
    Cases.answer("RM_GetDumpDirectoryA", 0, "C:\\SV\\Dump\\".getBytes());
    Cases.eq("C:\\SV\\Dump\\", Cases.jni.JniGetDumpDirectory(h(), p()), "folder");
    Cases.check(Cases.calls("RM_GetDumpDirectoryA").get(0).contains(" size=256 "), "size");
    Cases.answer("RM_GetDumpDirectoryA", 70);
    Cases.eq("<Not Configured>", Cases.jni.JniGetDumpDirectory(h(), p()), "a CIM host without a folder");
    Cases.answer("RM_GetDumpDirectoryA", 191, "partial".getBytes());
    Cases.eq("partial", Cases.jni.JniGetDumpDirectory(h(), p()), "what the library left");
    Cases.answer("RM_SetDumpDirectory", 2);
    Cases.eq(2, Cases.jni.JniChangeCIMDumpDirectory(h(), p(), "D:\\dumps"), "this host");
    Cases.check(Cases.calls("RM_SetDumpDirectory").get(0).contains(" folder=D:\\dumps "), "folder");
    char[] fill = new char[256];
    Arrays.fill(fill, 'f');
    Cases.eq(4, Cases.jni.JniChangeCIMDumpDirectory(h(), p(), new String(fill)), "a folder of 256 bytes");
    Cases.eq(1, Cases.calls("RM_SetDumpDirectory").size(), "nothing sent");
    Cases.eq(0, Cases.jni.JniSetDumpRetentionCount(h(), p(), 5), "set");
    Cases.check(Cases.calls("RM_SetDumpRetentionCount").get(0).contains(" count=5 "), "count");
    GenericInt count = new GenericInt();
    Cases.answer("RM_GetDumpRetentionCount", 0, Cases.le(4, 10));
    Cases.eq(0, Cases.jni.JniGetDumpRetentionCount(h(), p(), count), "get");
    Cases.eq(10, count.value, "count");
    Cases.answer("RM_GetDumpRetentionCount", 2, Cases.le(4, 99));
    Cases.eq(2, Cases.jni.JniGetDumpRetentionCount(h(), p(), count), "refused");
    Cases.eq(1, count.sets, "no set after a refusal");
  }

  public static void sixFilesAreListedInTwoCalls() {
    Cases.answer("RM_GetDumpFileNames", 191, Cases.le(4, 6));
    Cases.answer("RM_GetDumpFileNames", 0, names(6, 6));
    ArrayList<Object> list = new ArrayList<>(Arrays.asList("earlier"));
    Cases.eq(0, Cases.jni.JniGetDumpFileNames(h(), p(), list), "status");
    Cases.eq(Arrays.asList("earlier", "dump0.dmp", "dump1.dmp", "dump2.dmp", "dump3.dmp", "dump4.dmp", "dump5.dmp"),
             list, "appended in order");
    List<String> calls = Cases.calls("RM_GetDumpFileNames");
    Cases.check(calls.get(0).contains(" room=4 ") && calls.get(1).contains(" room=6 "), calls.toString());
    Cases.answer("RM_GetDumpFileNames", 0, names(40, 3));
    list.clear();
    Cases.eq(0, Cases.jni.JniGetDumpFileNames(h(), p(), list), "a count past the record");
    Cases.eq(4, list.size(), "at most the record's room");
    Cases.answer("RM_GetDumpFileNames", 191, Cases.le(4, 6));
    Cases.answer("RM_GetDumpFileNames", 178);
    Harness.captureStdout();
    Cases.eq(178, Cases.jni.JniGetDumpFileNames(h(), p(), list), "second call refused");
    Cases.eq("\nERROR: GetDumpFileNames: RM_GetDumpFileNames call failed (178)\n", Harness.capturedStdout(), "message");
    Cases.answer("RM_GetDumpFileNames", 191, Cases.le(4, 0x7FFFFFFF));
    Harness.captureStdout();
    Cases.eq(1, Cases.jni.JniGetDumpFileNames(h(), p(), list), "a count no buffer may take");
    Cases.eq("\nERROR: PORTCMD_GetDumpFileNames: Unable to allocate buffer\n", Harness.capturedStdout(), "message");
    Cases.answer("RM_GetDumpFileNames", 0, names(0, 0));
    list.clear();
    Cases.eq(0, Cases.jni.JniGetDumpFileNames(h(), p(), list), "none");
    Cases.eq(0, list.size(), "empty");
  }

  public static void fetchingCopiesTheFirstCountAndNamesTheFailures() {
    ArrayList<Object> list = new ArrayList<>(Arrays.asList("a", "b", "c", "d"));
    StringBuffer failed = new StringBuffer("before:");
    Cases.eq(0, Cases.jni.JniGetDumpFiles(h(), p(), list, 0, failed), "count 0");
    Cases.eq(0, Cases.calls("RM_GetDumpFile").size(), "no call");
    Cases.eq("before:", failed.toString(), "untouched");
    Cases.answer("RM_GetDumpFile", 2);
    Cases.answer("RM_GetDumpFile", 0);
    Cases.answer("RM_GetDumpFile", 4);
    Cases.eq(-2, Cases.jni.JniGetDumpFiles(h(), p(), list, 3, failed), "two of three failing");
    Cases.eq("before:a\nc\n", failed.toString(), "both names in one append");
    List<String> calls = Cases.calls("RM_GetDumpFile");
    Cases.eq(3, calls.size(), "the first three only");
    Cases.check(calls.get(2).contains(" file=c "), calls.toString());
    Harness.reset();
    Cases.eq(0, Cases.jni.JniGetDumpFiles(h(), p(), list, 9, new StringBuffer()), "a count above the list");
    Cases.eq(4, Cases.calls("RM_GetDumpFile").size(), "the whole list");
  }

  public static void aLongFailureTextKeepsWholeNames() {
    ArrayList<Object> list = new ArrayList<>();
    char[] fill = new char[200];
    for (int i = 0; i < 6; ++i) {
      Arrays.fill(fill, (char) ('a' + i));
      list.add(new String(fill));
      Cases.answer("RM_GetDumpFile", 4);
    }
    StringBuffer failed = new StringBuffer();
    Cases.eq(-2, Cases.jni.JniGetDumpFiles(h(), p(), list, 6, failed), "all failing");
    Cases.eq(5 * 201, failed.length(), "five whole names fit");
    Cases.check(failed.toString().endsWith(new String(fill).replace('f', 'e') + "\n"), "the fifth is the last");
  }
}
