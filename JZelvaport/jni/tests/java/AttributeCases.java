// The attribute pages against the fake library's lists.
import java.util.Arrays;

public final class AttributeCases {
  static final String U = "Unknown", NA = "Not Available";
  static final byte[] ZERO8 = new byte[8];

  static HbaAttributes adapter(byte[] list) {
    Cases.answer("RM_GetHBAAttributes", 0, list);
    HbaAttributes h = new HbaAttributes();
    Cases.eq(0, Cases.jni.JniGetAdapterAttributes(Cases.thisHost(), Cases.port(), h, false), "status");
    Cases.eq(1, h.calls, "setter calls");
    return h;
  }
  static HbaPortAttributes port(byte[] list) {
    Cases.answer("RM_GetPortAttributes", 0, list);
    HbaPortAttributes h = new HbaPortAttributes();
    Cases.eq(0, Cases.jni.JniGetAdapterPortAttributes(Cases.thisHost(), Cases.port(), h, false), "status");
    Cases.eq(1, h.calls, "setter calls");
    return h;
  }
  static Object wwn(Object o) { return ((Wwn) o).bytes; }

  // The defaults of an empty list, parameter by parameter.
  static final Object[] ADAPTER_DEFAULTS = {
      ZERO8, U, U, U, U, U, U, U, U, U, U, U, U, U, NA, NA, NA, 0, U, 0, U, 0, 0, NA, NA,
      false, false, false, false, false, false, false, false, 0, 0, 3, 0, NA, NA, NA, NA, 2, 0, 0,
      NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, -1, -1, NA, NA, -1, -1, U, U, 0, -1};
  static final Object[] PORT_DEFAULTS = {
      ZERO8, ZERO8, 0, 0, 0, 0, "F", new byte[32], new byte[32], U, U, 0, 0, NA, 0, ZERO8, 0, 0, 0, 0, 0, 0, 0,
      U, U, U, U, U, U, U, U, U, U, U, NA, false, U, 0, U, U, 0, false, false, false,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, U, U, 0, U, U, U, 0, -1, 2, 2, false, 0};

  public static void anEmptyListGivesTheDefaults() {
    byte[] empty = Cases.list().bytes();
    HbaAttributes a = adapter(empty);
    Cases.eq(68, a.values.length, "adapter parameters");
    for (int i = 0; i < 68; ++i)
      Cases.eq(ADAPTER_DEFAULTS[i], i == 0 ? wwn(a.values[0]) : a.values[i], "adapter parameter " + (i + 1));
    HbaPortAttributes p = port(empty);
    Cases.eq(72, p.values.length, "port parameters");
    for (int i = 0; i < 72; ++i) {
      Object v = p.values[i] instanceof Wwn ? wwn(p.values[i]) : p.values[i];
      Cases.eq(PORT_DEFAULTS[i], v, "port parameter " + (i + 1));
    }
    Cases.answer("RM_GetServerAttributes", 0, empty);
    HostInfo h = new HostInfo();
    Cases.eq(0, Cases.jni.JniGetServerAttributes(Cases.thisHost(), Cases.port(), h), "server status");
    Cases.eq(Arrays.asList(U, U, U, U, U, -1), Arrays.asList(h.values), "server parameters");
  }

  public static void theServerPageTakesItsSixValues() {
    Cases.answer("RM_GetServerAttributes", 0, Cases.list().text(0x101, "HOSTA").text(0x102, "C:\\fw").text(0x103, "C:\\drv")
        .text(0x104, "14.2.0.31").text(0x108, "Windows Server").u32(0x10A, 6).bytes());
    HostInfo h = new HostInfo();
    Cases.eq(0, Cases.jni.JniGetServerAttributes(Cases.thisHost(), Cases.port(), h), "status");
    Cases.eq(Arrays.asList("HOSTA", "C:\\fw", "C:\\drv", "14.2.0.31", "Windows Server", 6), Arrays.asList(h.values), "values");
    Cases.eq(1024, size(Cases.calls("RM_GetServerAttributes").get(0)), "list buffer");
  }

  static int size(String line) {
    for (String part : line.split(" "))
      if (part.startsWith("size=")) return Integer.parseInt(part.substring(5));
    return -1;
  }

  public static void theBoardTemperatureGivesItsState() {
    long thresholds = (70L << 16) | (80L << 8);
    long[][] rows = {{thresholds | 48, 48, 1}, {thresholds | 72, 72, 2}, {thresholds | 85, 85, 3},
                     {0xFFFFFF, 0xFFFFFF, 3}, {0, 0, 0}};
    for (long[] row : rows) {
      HbaAttributes a = adapter(Cases.list().u32(0x227, row[0]).bytes());
      Cases.eq((int) row[1], a.values[33], "temperature of " + Long.toHexString(row[0]));
      Cases.eq((int) row[2], a.values[34], "state of " + Long.toHexString(row[0]));
    }
  }

  public static void aNumberHeldAsTextIsReadByItsDigits() {
    Object[][] rows = {{"1A", 26}, {"26", 26}, {"0x1a", 26}, {"", -1}};
    for (Object[] row : rows)
      Cases.eq(row[1], adapter(Cases.list().text(0x24A, (String) row[0]).bytes()).values[62], "'" + row[0] + "'");
  }

  public static void theCapabilityBitsGoOutInTheirOrder() {
    HbaAttributes a = adapter(Cases.list().u64(0x226, (1L << 1) | (1L << 7) | (1L << 10)).u32(0x228, 2).bytes());
    Object[] flags = Arrays.copyOfRange(a.values, 25, 33);
    Cases.eq(Arrays.asList(false, true, false, true, false, false, true, true), Arrays.asList(flags), "flags");
  }

  public static void aListThatClaimsMoreThanItHoldsIsReadWithinTheBuffer() {
    // A count past the entries, then an entry whose length runs past the buffer.
    byte[] list = Cases.list().text(0x201, "HOSTA").raw(0x202, new byte[] {'X'}, 0xFFFF).claimCount(500).bytes();
    HbaAttributes a = adapter(list);
    Cases.eq("HOSTA", a.values[1], "the whole entry");
    Cases.eq(U, a.values[2], "the entry past the buffer");
    // A text without its NUL ends with its value.
    a = adapter(Cases.list().value(0x203, "SERIAL".getBytes()).u32(0x20B, 7).bytes());
    Cases.eq("SERIAL", a.values[3], "text without NUL");
    Cases.eq(7, a.values[17], "the entry after it");
    // The size written back bounds the walk too.
    byte[] two = Cases.list().text(0x201, "HOSTA").text(0x202, "MAKER").bytes();
    Cases.answer("RM_GetHBAAttributes", 0, two, Cases.le(4, two.length - 7));
    HbaAttributes h = new HbaAttributes();
    Cases.eq(0, Cases.jni.JniGetAdapterAttributes(Cases.thisHost(), Cases.port(), h, false), "status");
    Cases.eq("HOSTA", h.values[1], "within the size");
    Cases.eq(U, h.values[2], "past the size written back");
    // A value shorter than its form reads as missing.
    a = adapter(Cases.list().u16(0x232, 5).bytes());
    Cases.eq(2, a.values[41], "a 2-byte value of a 32-bit attribute");
  }

  public static void textsThatAreNotUtf8AreReencoded() {
    byte[] latin = {'C', (byte) 0xE9, 'D', 0};
    HbaAttributes a = adapter(Cases.list().value(0x204, latin).text(0x205, "\u00e9\ud83d\ude00").bytes());
    Cases.eq("C\u00e9D", a.values[4], "an invalid byte");
    Cases.eq("\u00e9\ud83d\ude00", a.values[6], "two- and four-byte characters");
  }

  public static void aFailingListIsReturnedAndTheHolderUntouched() {
    Cases.answer("RM_GetHBAAttributes", 191);
    HbaAttributes h = new HbaAttributes();
    Cases.eq(191, Cases.jni.JniGetAdapterAttributes(Cases.thisHost(), Cases.port(), h, false), "status");
    Cases.eq(0, h.calls, "setter calls");
    Cases.answer("RM_GetPortAttributes", 191);
    HbaPortAttributes p = new HbaPortAttributes();
    Cases.eq(191, Cases.jni.JniGetAdapterPortAttributes(Cases.thisHost(), Cases.port(), p, false), "status");
    Cases.eq(0, p.calls, "port setter calls");
  }

  public static void thePortPageForms() {
    byte[] fc4 = new byte[32];
    fc4[2] = 1;
    fc4[31] = 0x7F;
    Wwn node = new Wwn(0x20, 0, 0, 0x1f, 0x2b, 0x3a, 0x5b, 0x01);
    Wwn fabric = new Wwn(0x10, 0, 0, 5, 0x1e, 0, 0, 1);
    HbaPortAttributes p = port(Cases.list().value(0x301, node.bytes).value(0x302, Cases.port().bytes)
        .value(0x30F, fabric.bytes).u32(0x307, 0x0E).value(0x308, fc4).u16(0x320, 5).u32(0x332, 9).bytes());
    Cases.eq(node.bytes, wwn(p.values[0]), "node WWN");
    Cases.eq(Cases.port().bytes, wwn(p.values[1]), "port WWN");
    Cases.eq(fabric.bytes, wwn(p.values[15]), "fabric name");
    Cases.check(p.values[0] != p.values[1] && p.values[1] != p.values[15], "three Wwn objects");
    Cases.eq("123", p.values[6], "classes of service");
    Cases.eq(fc4, p.values[7], "supported FC-4 types");
    Cases.eq(5, p.values[17], "a 2-byte function type");
    Cases.eq(true, p.values[35], "a flag");
    p = port(Cases.list().value(0x320, new byte[] {5, 0, 0}).u32(0x307, 0).bytes());
    Cases.eq(0, p.values[17], "a 3-byte function type");
    Cases.eq("", p.values[6], "no class of service");
  }
}
