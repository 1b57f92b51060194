// Runs the case classes named on the command line: every public static
// method without arguments is a case (in name order, the fake library and
// the real clock put back before each). Prints "ok <case>" or "FAIL <case>: <why>" and ends with
// status 1 when a case failed.
import java.io.ByteArrayOutputStream;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;

public final class Cases {
  public static final MgmtcoreJni jni = new MgmtcoreJni();
  // The fake library's log before the first case: what loading called.
  public static String loadLog;
  // A setter of a holder throws while this is set.
  public static boolean throwInSetter;

  public static void onSetter(Object holder) {
    if (throwInSetter) throw new IllegalStateException("setter of " + holder.getClass().getName());
  }

  public static void main(String[] args) throws Exception {
    loadLog = Harness.log();
    int failed = 0, run = 0;
    for (String name : args) {
      Method[] methods = Class.forName(name).getDeclaredMethods();
      Arrays.sort(methods, Comparator.comparing(Method::getName));
      for (Method m : methods) {
        if (!Modifier.isStatic(m.getModifiers()) || !Modifier.isPublic(m.getModifiers()) || m.getParameterCount() != 0)
          continue;
        Harness.reset();
        Wwn.throwAt = -1;
        throwInSetter = false;
        ++run;
        try {
          m.invoke(null);
          System.out.println("ok " + name + "." + m.getName());
        } catch (java.lang.reflect.InvocationTargetException e) {
          ++failed;
          System.out.println("FAIL " + name + "." + m.getName() + ": " + e.getCause());
          e.getCause().printStackTrace(System.out);
        }
      }
    }
    System.out.println("cases: " + run + " failed: " + failed);
    System.out.flush();
    System.exit(failed == 0 && run > 0 ? 0 : 1);
  }

  // ---- checks ------------------------------------------------------------------------------

  public static void check(boolean ok, String what) {
    if (!ok) throw new AssertionError(what);
  }
  public static void eq(Object expected, Object actual, String what) {
    boolean same = expected instanceof byte[] && actual instanceof byte[]
        ? Arrays.equals((byte[]) expected, (byte[]) actual)
        : expected instanceof int[] && actual instanceof int[] ? Arrays.equals((int[]) expected, (int[]) actual)
        : expected == null ? actual == null : expected.equals(actual);
    if (!same) throw new AssertionError(what + ": expected " + show(expected) + ", got " + show(actual));
  }
  static String show(Object o) {
    if (o instanceof byte[]) return hex((byte[]) o);
    if (o instanceof int[]) return Arrays.toString((int[]) o);
    return o == null ? "null" : "'" + o + "' (" + o.getClass().getSimpleName() + ")";
  }
  public static String hex(byte[] b) {
    StringBuilder s = new StringBuilder();
    for (byte x : b) s.append(String.format("%02x", x & 0xFF));
    return s.toString();
  }

  // ---- the fake library ------------------------------------------------------------------

  public static List<String> calls() {
    List<String> lines = new ArrayList<>();
    for (String line : Harness.log().split("\n"))
      if (!line.isEmpty()) lines.add(line);
    return lines;
  }
  // The calls of one operation (the log lines that start with its name).
  public static List<String> calls(String name) {
    List<String> found = new ArrayList<>();
    for (String line : calls())
      if (line.equals(name) || line.startsWith(name + " ")) found.add(line);
    return found;
  }
  public static void answer(String name, int status, byte[]... outs) { Harness.answer(name, status, outs); }

  // ---- addresses ---------------------------------------------------------------------------

  // This host: eight zeros.
  public static Wwn thisHost() { return new Wwn(); }
  // An agent: FF 00, the port (host order), the IPv4 address.
  public static Wwn agent(int port, int a, int b, int c, int d) {
    return new Wwn(0xFF, 0, port & 0xFF, (port >> 8) & 0xFF, a, b, c, d);
  }
  public static Wwn port() { return new Wwn(0x10, 0x00, 0x00, 0x1f, 0x2b, 0x3a, 0x5b, 0x01); }

  // ---- records -------------------------------------------------------------------------------

  // An attribute list: count, then id, length, value.
  public static final class AttributeList {
    private final ByteArrayOutputStream entries = new ByteArrayOutputStream();
    private int count;
    private Integer claimed;
    public AttributeList raw(int id, byte[] value, int length) {
      entries.write(id & 0xFF);
      entries.write(id >> 8);
      entries.write(length & 0xFF);
      entries.write(length >> 8);
      entries.write(value, 0, value.length);
      ++count;
      return this;
    }
    public AttributeList value(int id, byte[] value) { return raw(id, value, value.length); }
    public AttributeList u32(int id, long v) { return value(id, le(4, v)); }
    public AttributeList u64(int id, long v) { return value(id, le(8, v)); }
    public AttributeList u16(int id, int v) { return value(id, le(2, v)); }
    public AttributeList text(int id, String s) {
      byte[] t = s.getBytes(StandardCharsets.UTF_8);
      return value(id, Arrays.copyOf(t, t.length + 1));
    }
    public AttributeList claimCount(int n) { claimed = n; return this; }
    public byte[] bytes() {
      byte[] body = entries.toByteArray();
      ByteBuffer b = ByteBuffer.allocate(4 + body.length).order(ByteOrder.LITTLE_ENDIAN);
      b.putInt(claimed != null ? claimed : count).put(body);
      return b.array();
    }
  }
  public static AttributeList list() { return new AttributeList(); }

  public static byte[] le(int bytes, long v) {
    byte[] out = new byte[bytes];
    for (int i = 0; i < bytes; ++i) out[i] = (byte) (v >>> (8 * i));
    return out;
  }
  // A record of 'size' bytes with little-endian words put at offsets.
  public static final class Record {
    public final ByteBuffer b;
    public Record(int size) { b = ByteBuffer.allocate(size).order(ByteOrder.LITTLE_ENDIAN); }
    public Record u8(int at, int v) { b.put(at, (byte) v); return this; }
    public Record u16(int at, int v) { b.putShort(at, (short) v); return this; }
    public Record u32(int at, long v) { b.putInt(at, (int) v); return this; }
    public Record u64(int at, long v) { b.putLong(at, v); return this; }
    public Record text(int at, String s) {
      byte[] t = s.getBytes(StandardCharsets.UTF_8);
      for (int i = 0; i < t.length; ++i) b.put(at + i, t[i]);
      return this;
    }
    public byte[] bytes() { return b.array(); }
  }
}
