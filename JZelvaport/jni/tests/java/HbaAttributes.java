// A holder of the front end, as the bridge sees it: the setter records what it got.
public class HbaAttributes {
  public Object[] values;
  public int calls;
  public HbaAttributes() {}
  public void SetHbaAttributes(Wwn a0, String a1, String a2, String a3, String a4, String a5, String a6, String a7, String a8, String a9, String a10, String a11, String a12, String a13, String a14, String a15, String a16, int a17, String a18, int a19, String a20, int a21, int a22, String a23, String a24, boolean a25, boolean a26, boolean a27, boolean a28, boolean a29, boolean a30, boolean a31, boolean a32, int a33, int a34, int a35, int a36, String a37, String a38, String a39, String a40, int a41, int a42, int a43, String a44, String a45, String a46, String a47, String a48, String a49, String a50, String a51, String a52, String a53, String a54, String a55, String a56, String a57, int a58, int a59, String a60, String a61, int a62, int a63, String a64, String a65, int a66, int a67) {
    values = new Object[] {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30, a31, a32, a33, a34, a35, a36, a37, a38, a39, a40, a41, a42, a43, a44, a45, a46, a47, a48, a49, a50, a51, a52, a53, a54, a55, a56, a57, a58, a59, a60, a61, a62, a63, a64, a65, a66, a67};
    calls++;
    Cases.onSetter(this);
  }
  public Object[] npiv;
  public void SetNpivSupport(boolean a, boolean b, boolean c, boolean d, boolean e, boolean f, boolean g, boolean h,
                             boolean i, boolean j) {
    npiv = new Object[] {a, b, c, d, e, f, g, h, i, j};
    Cases.onSetter(this);
  }
}
