// Against the real library with the lab of this host (kvt.wwn: a Fibre
// Channel port) and an agent on 127.0.0.2 (kvt.agent.port, kvt.agent.wwn,
// kvt.agent.name; its port kvt.agent.down has its link down).
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.HashMap;
import java.util.HashSet;
import java.util.Map;

public final class LabCases {
  static Wwn wwn(String property) {
    String hex = System.getProperty(property);
    Wwn w = new Wwn();
    for (int i = 0; i < 8; ++i) w.bytes[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
    return w;
  }
  static Wwn agent() {
    return Cases.agent(Integer.parseInt(System.getProperty("kvt.agent.port")), 127, 0, 0, 2);
  }

  // A list as the library gave it: the first value of each id.
  static Map<Integer, byte[]> decode(byte[] raw) {
    Map<Integer, byte[]> values = new HashMap<>();
    ByteBuffer b = ByteBuffer.wrap(raw).order(ByteOrder.LITTLE_ENDIAN);
    int count = b.getInt();
    for (int i = 0; i < count; ++i) {
      int id = b.getShort() & 0xFFFF, length = b.getShort() & 0xFFFF;
      byte[] v = new byte[length];
      b.get(v);
      values.putIfAbsent(id, v);
    }
    return values;
  }
  static String text(byte[] v) {
    int n = 0;
    while (n < v.length && v[n] != 0) ++n;
    return new String(v, 0, n, StandardCharsets.UTF_8);
  }
  static int u32(byte[] v) { return ByteBuffer.wrap(v).order(ByteOrder.LITTLE_ENDIAN).getInt(); }

  // The attribute of each parameter (0: derived, checked on its own).
  static final int[] ADAPTER_IDS = {
      0x206, 0x201, 0x202, 0x203, 0x204, 0x219, 0x205, 0x207, 0x208, 0x215, 0x209, 0x20A, 0x210, 0x24F, 0x211,
      0x212, 0x224, 0x20B, 0x20D, 0x214, 0x216, 0x20E, 0x220, 0x221, 0x222, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x225,
      0x22C, 0x233, 0x234, 0x235, 0x236, 0x232, 0x231, 0x22D, 0x24B, 0x24C, 0x24D, 0x24E, 0x23E, 0x23F, 0x240,
      0x241, 0x242, 0x243, 0x244, 0x245, 0x23C, 0x23D, 0x248, 0x22B, 0x246, 0x247, 0, 0x230, 0x250, 0x251, 0x255,
      0x256};
  static final int[] PORT_IDS = {
      0x301, 0x302, 0x304, 0x305, 0x306, 0x322, 0, 0, 0, 0x303, 0x30D, 0x30A, 0x30B, 0x34A, 0x30C, 0x30F, 0x30E,
      0, 0x310, 0x311, 0x312, 0x321, 0x325, 0x323, 0x324, 0x331, 0x32F, 0x358, 0x330, 0x32C, 0x32D, 0x32E, 0x34C,
      0x34B, 0x359, 0, 0x333, 0x334, 0x336, 0x335, 0x337, 0, 0, 0, 0x339, 0x33A, 0x33B, 0x33C, 0x33D, 0x33E, 0x33F,
      0x340, 0x341, 0x342, 0x343, 0x344, 0x347, 0x357, 0x345, 0x346, 0x34E, 0x34D, 0x354, 0x34F, 0x350, 0x351,
      0x352, 0x353, 0x355, 0x361, 0, 0x362};

  // Each parameter with an attribute: the list's value in its Java form, or the default.
  static void matches(Object[] values, int[] ids, Object[] defaults, Map<Integer, byte[]> list, String page) {
    int found = 0;
    for (int i = 0; i < ids.length; ++i) {
      if (ids[i] == 0) continue;
      byte[] v = list.get(ids[i]);
      Object expected;
      if (v == null) {
        expected = defaults[i];
      } else {
        ++found;
        expected = values[i] instanceof Wwn ? Arrays.copyOf(v, 8) : values[i] instanceof String ? text(v) : u32(v);
      }
      Object actual = values[i] instanceof Wwn ? ((Wwn) values[i]).bytes : values[i];
      Cases.eq(expected, actual, page + " parameter " + (i + 1) + " (id 0x" + Integer.toHexString(ids[i]) + ")");
    }
    Cases.check(found > 10, page + ": the lab gave " + found + " of the attributes");
  }

  static HbaAttributes adapter(Wwn host, Wwn port) {
    HbaAttributes a = new HbaAttributes();
    Cases.eq(0, Cases.jni.JniGetAdapterAttributes(host, port, a, true), "adapter page");
    return a;
  }

  public static void theAdapterPageIsTheLibrarysList() {
    Wwn port = wwn("kvt.wwn");
    HbaAttributes a = adapter(Cases.thisHost(), port);
    Cases.eq(68, a.values.length, "parameters");
    matches(a.values, ADAPTER_IDS, AttributeCases.ADAPTER_DEFAULTS,
            decode(Harness.list("adapter", Cases.thisHost().bytes, port.bytes)), "adapter");
  }

  public static void thePortPageIsTheLibrarysList() {
    Wwn port = wwn("kvt.wwn");
    HbaPortAttributes p = new HbaPortAttributes();
    Cases.eq(0, Cases.jni.JniGetAdapterPortAttributes(Cases.thisHost(), port, p, false), "port page");
    Cases.eq(72, p.values.length, "parameters");
    matches(p.values, PORT_IDS, AttributeCases.PORT_DEFAULTS,
            decode(Harness.list("port", Cases.thisHost().bytes, port.bytes)), "port");
    HashSet<String> wwns = new HashSet<>(Arrays.asList(((Wwn) p.values[0]).hex(), ((Wwn) p.values[1]).hex(),
                                                      ((Wwn) p.values[15]).hex()));
    Cases.eq(3, wwns.size(), "distinct WWNs " + wwns);
    Cases.eq(port.hex(), ((Wwn) p.values[1]).hex(), "the port's own WWN");
  }

  public static void theServerPageIsTheLibrarysList() {
    HostInfo h = new HostInfo();
    Wwn port = wwn("kvt.wwn");
    Cases.eq(0, Cases.jni.JniGetServerAttributes(Cases.thisHost(), port, h), "server page");
    Map<Integer, byte[]> list = decode(Harness.list("server", Cases.thisHost().bytes, port.bytes));
    int[] ids = {0x101, 0x102, 0x103, 0x104, 0x108};
    for (int i = 0; i < 5; ++i)
      Cases.eq(list.containsKey(ids[i]) ? text(list.get(ids[i])) : "Unknown", h.values[i], "server parameter " + (i + 1));
    Cases.eq(list.containsKey(0x10A) ? u32(list.get(0x10A)) : -1, h.values[5], "ports");
  }

  public static void theAgentsHostAnswersWithItsOwnValues() {
    HbaAttributes a = adapter(agent(), wwn("kvt.agent.wwn"));
    Cases.eq(System.getProperty("kvt.agent.name"), a.values[1], "host name");
    HbaPortAttributes p = new HbaPortAttributes();
    Cases.eq(0, Cases.jni.JniGetAdapterPortAttributes(agent(), wwn("kvt.agent.wwn"), p, true), "port page");
    Cases.eq(System.getProperty("kvt.agent.wwn"), ((Wwn) p.values[1]).hex(), "port WWN");
    HbaAttributes other = new HbaAttributes();
    Wwn unknown = new Wwn(0x10, 0, 0, 0, 0, 0, 0, 0x99);
    Cases.check(Cases.jni.JniGetAdapterAttributes(agent(), unknown, other, false) != 0, "a WWN the agent does not have");
    Cases.eq(0, other.calls, "setter calls");
  }

  public static void theStatisticsPageIsTheLibrarysList() {
    Wwn port = wwn("kvt.wwn");
    HbaPortStatistics s = new HbaPortStatistics();
    Cases.eq(0, Cases.jni.JniGetPortStatistics(Cases.thisHost(), port, s, true), "statistics");
    Map<Integer, byte[]> list = decode(Harness.list("statistics", Cases.thisHost().bytes, port.bytes));
    Cases.check(list.containsKey(0x406), "the lab counts transmitted frames");
    long frames = ByteBuffer.wrap(list.get(0x406)).order(ByteOrder.LITTLE_ENDIAN).getLong();
    // The lab's traffic may move the counter between the two reads.
    Cases.check((Long) s.values[1] > 0 && (Long) s.values[1] <= frames, "transmitted frames " + s.values[1] + " of " + frames);
    Cases.eq(0, Cases.jni.JniResetPortStatistics(Cases.thisHost(), port), "reset");
  }
}
