// The Java side of the attribute-page benchmark: 'n' adapter pages in a row.
public final class Bench {
  public static int adapterPages(Wwn host, Wwn port, int n) {
    HbaAttributes holder = new HbaAttributes();
    for (int i = 0; i < n; ++i) {
      int status = Cases.jni.JniGetAdapterAttributes(host, port, holder, false);
      if (status != 0) return status;
    }
    return 0;
  }
}
