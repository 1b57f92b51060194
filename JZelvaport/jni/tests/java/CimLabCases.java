// Against the real library with a stand-in CIM host (kvt.cim.*): the
// harness puts the host's entry in the library's CIM host table (the
// password read from its owner-only file, kvt.cim.secret), and the pages of
// its port kvt.cim.wwn are what the library makes of the host's CIM answers.
import java.util.Map;

public final class CimLabCases {
  private static byte[] address;

  // The CIM host's address; its entry is put in the table once.
  static Wwn host() {
    if (address == null)
      address = Harness.cimHost(System.getProperty("kvt.cim.address"), Integer.parseInt(System.getProperty("kvt.cim.port")),
                                System.getProperty("kvt.cim.user"), System.getProperty("kvt.cim.namespace"),
                                System.getProperty("kvt.cim.secret"));
    Cases.check(address != null, "the library took the CIM host");
    Wwn w = new Wwn();
    System.arraycopy(address, 0, w.bytes, 0, 8);
    return w;
  }
  static Wwn port() { return LabCases.wwn("kvt.cim.wwn"); }

  public static void theAdapterPageIsTheCimHostsList() {
    HbaAttributes a = LabCases.adapter(host(), port());
    LabCases.matches(a.values, LabCases.ADAPTER_IDS, AttributeCases.ADAPTER_DEFAULTS,
                     LabCases.decode(Harness.list("adapter", host().bytes, port().bytes)), "CIM adapter");
    Cases.eq(System.getProperty("kvt.cim.node"), ((Wwn) a.values[0]).hex(), "node WWN");
    Cases.eq(System.getProperty("kvt.cim.serial"), a.values[3], "serial number");
    Cases.eq(System.getProperty("kvt.cim.name"), a.values[1], "host name");
  }

  public static void thePortPageIsTheCimHostsList() {
    HbaPortAttributes p = new HbaPortAttributes();
    Cases.eq(0, Cases.jni.JniGetAdapterPortAttributes(host(), port(), p, true), "port page");
    LabCases.matches(p.values, LabCases.PORT_IDS, AttributeCases.PORT_DEFAULTS,
                     LabCases.decode(Harness.list("port", host().bytes, port().bytes)), "CIM port");
    Cases.eq(System.getProperty("kvt.cim.node"), ((Wwn) p.values[0]).hex(), "node WWN");
    Cases.eq(System.getProperty("kvt.cim.wwn"), ((Wwn) p.values[1]).hex(), "port WWN");
  }

  public static void theServerPageIsTheCimHostsList() {
    HostInfo h = new HostInfo();
    Cases.eq(0, Cases.jni.JniGetServerAttributes(host(), port(), h), "server page");
    Map<Integer, byte[]> list = LabCases.decode(Harness.list("server", host().bytes, port().bytes));
    int[] ids = {0x101, 0x102, 0x103, 0x104, 0x108};
    for (int i = 0; i < 5; ++i)
      Cases.eq(list.containsKey(ids[i]) ? LabCases.text(list.get(ids[i])) : "Unknown", h.values[i], "server parameter " + (i + 1));
    Cases.eq(list.containsKey(0x10A) ? LabCases.u32(list.get(0x10A)) : -1, h.values[5], "ports");
    Cases.eq(System.getProperty("kvt.cim.name"), h.values[0], "host name");
  }

  public static void aWwnTheCimHostDoesNotHaveLeavesTheHolderUntouched() {
    HbaAttributes a = new HbaAttributes();
    Wwn unknown = new Wwn(0x10, 0, 0, 0, 0, 0, 0, 0x99);
    Cases.check(Cases.jni.JniGetAdapterAttributes(host(), unknown, a, false) != 0, "a WWN the CIM host does not have");
    Cases.eq(0, a.calls, "setter calls");
  }
}
