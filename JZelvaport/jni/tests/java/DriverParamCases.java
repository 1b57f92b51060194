// The driver parameter page against the fake library, and the ".dpv" files
// it writes and checks.
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

public final class DriverParamCases {
  static Wwn h() { return Cases.thisHost(); }
  static Wwn p() { return Cases.port(); }

  // Entries of 132 bytes: name, low, high, default, current, export, dynamic, help.
  static byte[] table(int n, String... names) {
    Cases.Record r = new Cases.Record(132 * n);
    for (int i = 0; i < n; ++i) {
      int at = 132 * i;
      String name = i < names.length ? names[i] : "param" + i;
      r.text(at, name).u32(at + 32, i < names.length ? 0 : 1).u32(at + 36, 3 + i).u32(at + 40, 2)
          .u32(at + 44, i == 0 ? 0xFFFFFFFFL : 1).u16(at + 48, 1).u16(at + 50, 0xFFFF).text(at + 52, "help " + i);
    }
    return r.bytes();
  }

  static int threadNotices(String which) { return Cases.calls(which).size(); }
  static void paired(int expected) {
    Cases.eq(expected, threadNotices("RM_NewThread"), "thread starts");
    Cases.eq(expected, threadNotices("RM_ThreadExit"), "thread ends");
  }

  public static void aTableOfMoreThan256EntriesTakesTwoCalls() {
    Cases.answer("RM_GetDriverParams", 191, new byte[0], Cases.le(4, 300));
    Cases.answer("RM_GetDriverParams", 0, table(300), Cases.le(4, 300));
    ArrayList<Object> list = new ArrayList<>();
    Cases.eq(0, Cases.jni.JniGetDriverParams(h(), p(), list, true), "status");
    Cases.eq(300, list.size(), "objects");
    List<String> calls = Cases.calls("RM_GetDriverParams");
    Cases.eq(2, calls.size(), "library calls");
    Cases.check(calls.get(0).contains(" room=256 ") && calls.get(1).contains(" room=300 "), "rooms: " + calls);
    Object[] first = ((DriverParam) list.get(0)).values;
    Cases.eq(Arrays.asList("param0", 0xFFFFFFFFL, 2L, 1L, 3L, 0xFFFF, 1), Arrays.asList(first).subList(0, 7),
             "name, current, default, low, high, dynamic, export without sign");
    Cases.eq("help 0", first[9], "help");
    Cases.eq("param299", ((DriverParam) list.get(299)).values[0], "the last");
    paired(1);
  }

  public static void exactly256EntriesTakeOneCallAndTheGlobalReadIsItsTwin() {
    Cases.answer("RM_GetDriverParamsGlobal", 0, table(256), Cases.le(4, 256));
    ArrayList<Object> list = new ArrayList<>();
    Cases.eq(0, Cases.jni.JniGetDriverParamsGlobal(h(), p(), list, false), "status");
    Cases.eq(256, list.size(), "objects");
    Cases.eq(1, Cases.calls("RM_GetDriverParamsGlobal").size(), "library calls");
    Cases.eq(0, Cases.calls("RM_GetDriverParams ").size() + threadNotices("RM_NewThread"), "other calls");
  }

  public static void aCountPastWhatTheReplyHoldsIsCutToIt() {
    Cases.answer("RM_GetDriverParams", 0, table(3), Cases.le(4, 5000));
    ArrayList<Object> list = new ArrayList<>();
    Cases.eq(0, Cases.jni.JniGetDriverParams(h(), p(), list, false), "status");
    Cases.eq(256, list.size(), "at most the room");
    Cases.answer("RM_GetDriverParams", 191, new byte[0], Cases.le(4, 0x7FFFFFFF));
    list.clear();
    Cases.eq(193, Cases.jni.JniGetDriverParams(h(), p(), list, true), "a count no buffer may take");
    Cases.eq(0, list.size(), "nothing added");
    paired(1);
  }

  public static void typesAndHexFlagsGoByNameWithoutCase() {
    Cases.Record r = new Cases.Record(132 * 5);
    String[] names = {"LogErrors", "logerrors", "KORVATOPTION", "HARDALPA", "enable-NPIV"};
    int[] highs = {3, 1, 255, 255, 1};
    for (int i = 0; i < 5; ++i) r.text(132 * i, names[i]).u32(132 * i + 36, highs[i]);
    Cases.answer("RM_GetDriverParams", 0, r.bytes(), Cases.le(4, 5));
    ArrayList<Object> list = new ArrayList<>();
    Cases.eq(0, Cases.jni.JniGetDriverParams(h(), p(), list, false), "status");
    int[] types = {0, 1, 0, 0, 1};
    boolean[] hex = {false, false, true, true, false};
    for (int i = 0; i < 5; ++i) {
      Object[] v = ((DriverParam) list.get(i)).values;
      Cases.eq(types[i], v[7], names[i] + " type");
      Cases.eq(hex[i], v[8], names[i] + " hex");
    }
  }

  public static void failuresAndExceptionsEndTheReadWithNoticesPaired() {
    Cases.answer("RM_GetDriverParams", 251);
    ArrayList<Object> list = new ArrayList<>();
    Cases.eq(251, Cases.jni.JniGetDriverParams(h(), p(), list, true), "refused");
    Cases.answer("RM_GetDriverParams", 191, new byte[0], Cases.le(4, 300));
    Cases.answer("RM_GetDriverParams", 5);
    Cases.eq(5, Cases.jni.JniGetDriverParams(h(), p(), list, true), "second call refused");
    Cases.answer("RM_GetDriverParams", 0, table(2), Cases.le(4, 2));
    Cases.throwInSetter = true;
    Cases.eq(1002, Cases.jni.JniGetDriverParams(h(), p(), list, true), "a throwing setter");
    Cases.eq(0, list.size(), "nothing added");
    Wwn.throwAt = 3;
    Cases.eq(1002, Cases.jni.JniGetDriverParams(h(), p(), list, true), "a throwing address read");
    paired(4);
  }

  public static void aTemporaryGlobalSetIsScope2InHex() {
    DriverParam d = new DriverParam();
    d.name = "LinkSpeed";
    d.value = 255;
    d.temporary = true;
    d.global = true;
    Cases.eq(0, Cases.jni.JniSetDriverParam(h(), p(), d, true), "status");
    String call = Cases.calls("RM_SetDriverParam").get(0);
    Cases.check(call.contains(" text=LinkSpeed=0xff scope=2 "), call);
    d.temporary = false;
    d.global = false;
    d.value = -1;
    Cases.answer("RM_SetDriverParam", 156);
    Cases.eq(156, Cases.jni.JniSetDriverParam(h(), p(), d, true), "refused");
    Cases.check(Cases.calls("RM_SetDriverParam").get(1).contains(" text=LinkSpeed=0xffffffffffffffff scope=1 "),
                "permanent for this port, unsigned");
    char[] fill = new char[64];
    Arrays.fill(fill, 'n');
    d.name = new String(fill);
    Cases.eq(4, Cases.jni.JniSetDriverParam(h(), p(), d, true), "a name past 63 bytes");
    d.name = null;
    Cases.eq(1002, Cases.jni.JniSetDriverParam(h(), p(), d, true), "no name");
    Cases.eq(2, Cases.calls("RM_SetDriverParam").size(), "library calls");
    paired(4);
  }

  // ---- files -----------------------------------------------------------------------------

  // Each case's folder, removed when the VM ends.
  static Path dir() throws Exception {
    Path d = Files.createTempDirectory("kvt-dpv");
    Runtime.getRuntime().addShutdownHook(new Thread(() -> {
      try (var files = Files.walk(d)) {
        files.sorted(java.util.Comparator.reverseOrder()).forEach(f -> f.toFile().delete());
      } catch (Exception e) {
      }
    }));
    return d;
  }
  static ArrayList<Object> params(Object... pairs) {
    ArrayList<Object> list = new ArrayList<>();
    for (int i = 0; i < pairs.length; i += 2) list.add(new DriverParam((String) pairs[i], (Boolean) pairs[i + 1]));
    return list;
  }
  static String field(byte[] f, int at, int n) {
    int end = at;
    while (end < at + n && f[end] != 0) ++end;
    return new String(f, at, end - at, StandardCharsets.UTF_8);
  }

  public static void aSaveWritesTheHeaderAndTheSelectedEntries() throws Exception {
    Path file = dir().resolve("three.dpv");
    ArrayList<Object> list = params("a=1", true, "x=9", false, "b=2", true, "c=3", true, "y=8", false);
    Cases.eq(0, Cases.jni.JniSaveDriverParameters(file.toString(), "kvtfc", "12.0.1", "12/28/2026", list), "status");
    byte[] f = Files.readAllBytes(file);
    Cases.eq(64 + "a=1,b=2,c=3".length(), f.length, "length");
    Cases.eq(Arrays.asList("DPV", "kvtfc", "12.0.1", "12/28/2026", "3"),
             Arrays.asList(field(f, 0, 4), field(f, 4, 16), field(f, 20, 16), field(f, 36, 20), field(f, 56, 8)),
             "header");
    Cases.eq(0, (int) f[3], "signature NUL");
    for (int i = 57; i < 64; ++i) Cases.eq(0, (int) f[i], "header byte " + i);
    Cases.eq("a=1,b=2,c=3", new String(f, 64, f.length - 64, StandardCharsets.UTF_8), "entries");
    Cases.eq("kvtfc:::12.0.1", Cases.jni.JniValidateDpvFile(file.toString()), "check");

    Path none = file.resolveSibling("none.dpv");
    Cases.eq(0, Cases.jni.JniSaveDriverParameters(none.toString(), "kvtfc", "1", "d", params("a=1", false)), "none");
    byte[] g = Files.readAllBytes(none);
    Cases.eq(64, g.length, "only the header");
    Cases.eq("0", field(g, 56, 8), "count");
  }

  public static void aHeaderTextThatDoesNotFitWritesNoFile() throws Exception {
    Path file = dir().resolve("long.dpv");
    Cases.eq(4, Cases.jni.JniSaveDriverParameters(file.toString(), "0123456789abcdef", "1", "d", params("a=1", true)),
             "16-character driver name");
    Cases.check(!Files.exists(file), "no file");
    Cases.eq(4, Cases.jni.JniSaveDriverParameters(file.toString(), "d", "1", "01234567890123456789", params()),
             "20-character date");
    Cases.eq(4, Cases.jni.JniSaveDriverParameters(file.toString(), "d", "0123456789abcdefghijklmn", "x", params()),
             "a version past 23 bytes");
    Cases.check(!Files.exists(file), "still no file");
    Cases.eq(1003, Cases.jni.JniSaveDriverParameters(null, "d", "1", "x", params()), "no file name");
    Cases.eq(0, Cases.jni.JniSaveDriverParameters(file.toString(), "0123456789abcde", "1", "x", params()),
             "15 characters fit");
    Cases.eq("0123456789abcde:::1", Cases.jni.JniValidateDpvFile(file.toString()), "check");
  }

  public static void aFailingEntryLeavesTheOldFileWhole() throws Exception {
    Path file = dir().resolve("kept.dpv");
    Cases.eq(0, Cases.jni.JniSaveDriverParameters(file.toString(), "old", "1", "d", params("a=1", true)), "first");
    byte[] before = Files.readAllBytes(file);
    ArrayList<Object> list = params("a=1", true, "b=2", true, "c=3", true);
    ((DriverParam) list.get(1)).throwPair = true;
    Cases.eq(1002, Cases.jni.JniSaveDriverParameters(file.toString(), "new", "2", "d", list), "throwing entry");
    Cases.eq(before, Files.readAllBytes(file), "the old file");
    try (var files = Files.list(file.getParent())) {
      Cases.eq(1L, files.count(), "no partial file beside it");
    }
  }

  public static void theCheckRefusesWhatIsNoDpvFile() throws Exception {
    Path d = dir();
    byte[] header = new byte[64];
    header[0] = 'D'; header[1] = 'P'; header[2] = 'V'; header[3] = 'x';
    Files.write(d.resolve("dpvx.dpv"), header);
    Cases.eq("", Cases.jni.JniValidateDpvFile(d.resolve("dpvx.dpv").toString()), "DPVx");
    header[3] = 0;
    Files.write(d.resolve("short.dpv"), Arrays.copyOf(header, 63));
    Cases.eq("", Cases.jni.JniValidateDpvFile(d.resolve("short.dpv").toString()), "63 bytes");
    Cases.eq("", Cases.jni.JniValidateDpvFile(d.resolve("missing.dpv").toString()), "missing");
    char[] fill = new char[128];
    Arrays.fill(fill, 'x');
    Cases.eq("", Cases.jni.JniValidateDpvFile(d + "/" + new String(fill)), "a name past 127 bytes");
    for (int i = 4; i < 36; ++i) header[i] = 'n';
    Files.write(d.resolve("full.dpv"), header);
    Cases.eq("nnnnnnnnnnnnnnnn:::nnnnnnnnnnnnnnnn", Cases.jni.JniValidateDpvFile(d.resolve("full.dpv").toString()),
             "fields without their NUL read to their end");
  }
}
