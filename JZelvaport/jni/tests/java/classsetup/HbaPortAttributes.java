// The class-set-up variant: the setter has another name.
public class HbaPortAttributes {
  public Object[] values;
  public int calls;
  public HbaPortAttributes() {}
  public void SetHbaPortAttributesRenamed(Wwn a0, Wwn a1, int a2, int a3, int a4, int a5, String a6, byte[] a7, byte[] a8, String a9, String a10, int a11, int a12, String a13, int a14, Wwn a15, int a16, int a17, int a18, int a19, int a20, int a21, int a22, String a23, String a24, String a25, String a26, String a27, String a28, String a29, String a30, String a31, String a32, String a33, String a34, boolean a35, String a36, int a37, String a38, String a39, int a40, boolean a41, boolean a42, boolean a43, int a44, int a45, int a46, int a47, int a48, int a49, int a50, int a51, int a52, int a53, int a54, int a55, int a56, int a57, int a58, int a59, String a60, String a61, int a62, String a63, String a64, String a65, int a66, int a67, int a68, int a69, boolean a70, int a71) {
    values = new Object[] {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30, a31, a32, a33, a34, a35, a36, a37, a38, a39, a40, a41, a42, a43, a44, a45, a46, a47, a48, a49, a50, a51, a52, a53, a54, a55, a56, a57, a58, a59, a60, a61, a62, a63, a64, a65, a66, a67, a68, a69, a70, a71};
    calls++;
    Cases.onSetter(this);
  }
}
