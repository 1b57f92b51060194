// The converged pages against the real library with the default lab:
// kvt.fcoe is the FCoE function of cna0 on its 10GBASE-T port 0, kvt.nic
// the NIC function of cna1 (the controller whose port configuration the
// lab serves), kvt.fc a Fibre Channel port.
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.List;

public final class ConvergedLabCases {
  static Wwn h() { return Cases.thisHost(); }
  static Wwn fcoe() { return LabCases.wwn("kvt.fcoe"); }
  static Wwn nic() { return LabCases.wwn("kvt.nic"); }
  static ByteBuffer raw(String op, Wwn port, int size, int countAt, int count) {
    byte[] in = new byte[size];
    if (countAt >= 0) ByteBuffer.wrap(in).order(ByteOrder.LITTLE_ENDIAN).putInt(countAt, count);
    byte[] out = Harness.record(op, h().bytes, port.bytes, in);
    Cases.check(out != null, op + " of the lab port");
    return ByteBuffer.wrap(out).order(ByteOrder.LITTLE_ENDIAN);
  }
  static int[] list(int bitmap) {
    int[] l = new int[8];
    for (int p = 0; p < 8; ++p) l[p] = (bitmap >> p) & 1;
    return l;
  }

  public static void theDcbPageIsTheLibrarysRecord() {
    ByteBuffer r = raw("RM_CNA_GetCEE_Params", fcoe(), 1520, -1, 0);
    CnaCeeInfo info = new CnaCeeInfo();
    Cases.eq(0, Cases.jni.JniGetCnaCeeInfo(h(), fcoe(), info, 0, false), "status");
    Cases.eq(r.getInt(0) != 0, info.lldp.tx, "LLDP transmit");
    Cases.eq(r.getInt(4) != 0, info.lldp.rx, "LLDP receive");
    Cases.eq(r.getInt(16) != 0, info.lldp.sysName, "LLDP system name");
    Cases.eq(r.getInt(40) != 0, info.dcbx.enabled, "DCBX");
    Cases.eq(r.getInt(52), info.dcbx.mode, "DCBX mode");
    Cases.eq(list(r.getInt(64)), info.pfcConfig.priorities, "configured PFC");
    Cases.eq(list(r.getInt(184)), info.pfcActive.priorities, "operational PFC");
    Cases.eq(r.getInt(72) != 0, info.pfcConfig.feature.enabled, "configured PFC enabled");
    for (int g = 0; g < 8; ++g) {
      Cases.eq(r.getInt(492 + 40 + 4 * g), info.pgConfig.bandwidth[g], "bandwidth " + g);
      Cases.eq(list(r.getInt(492 + 72 + 4 * g)), info.pgConfig.matrix[g], "group " + g);
      Cases.eq(list(r.getInt(244 + 72 + 4 * g)), info.pgActive.matrix[g], "operational group " + g);
    }
    for (int i = 0; i < 15; ++i) {
      int id = r.getInt(1208 + 40 + 16 * i + 4);
      Cases.eq(id == 0, info.tlvConfig[i] == null, "configured TLV " + i);
      if (id != 0) Cases.eq(id, info.tlvConfig[i].id, "TLV protocol " + i);
    }
    Cases.eq(info.qcnActive == null, info.qcnConfig == null, "both QCN objects or neither");
    GenericInt available = new GenericInt();
    Cases.eq(0, Cases.jni.JniGetCnaDcbAvailability(h(), fcoe(), available), "availability");
    Cases.eq(1, available.value, "DCB on the converged port");
    Cases.eq(0, Cases.jni.JniGetCnaDcbAvailability(h(), LabCases.wwn("kvt.fc"), available), "Fibre Channel port");
    Cases.eq(0, available.value, "no DCB there");
  }

  // cna1 serves the port configuration but lists no profiles: both halves
  // come as the library's record gives them, then the list's failure.
  public static void theConfigurationHalvesAreTheLibrarys() {
    ByteBuffer r = raw("RM_GetAdapterPortConfig", nic(), 10932, -1, 0);
    AdapterConfigInfo info = new AdapterConfigInfo();
    int status = Cases.jni.JniGetAdapterConfigInfo(h(), nic(), info);
    Cases.check(status != 0 && Harness.record("RM_ListProfiles", h().bytes, nic().bytes, new byte[12 + 72 * 32]) == null,
                "the profile list's failure: " + status);
    Cases.eq(0, info.profiles.size(), "no profiles");
    Cases.eq(r.getInt(0), info.values[0], "profile version");
    Cases.eq(r.getInt(8), info.values[2], "ports");
    for (int half = 0; half < 2; ++half) {
      int at = half == 0 ? 284 : 5608;
      AdapterConfig c = half == 0 ? info.active : info.reboot;
      Cases.eq(r.getInt(at), c.values[0], "profile of half " + half);
      Cases.eq(Math.min(r.getInt(at + 8), 16), c.ports.size(), "ports of half " + half);
      for (int p = 0; p < c.ports.size(); ++p) {
        int port = at + 12 + 332 * p;
        Cases.eq(r.getInt(port), c.port(p).mcType, "multichannel type");
        Cases.eq(Math.min(r.getInt(port + 4), 16), c.port(p).functions.size(), "functions of port " + p);
        for (int j = 0; j < c.port(p).functions.size(); ++j) {
          Cases.eq(r.getInt(port + 8 + 20 * j), c.port(p).function(j).values[0], "protocol");
          Cases.eq(r.getInt(port + 8 + 20 * j + 8), c.port(p).function(j).values[7], "function number");
        }
      }
    }
    Cases.eq(5, info.values[0], "a local adapter's profile version");
  }

  public static void theLinkConfigurationsAreTheLibrarys() {
    ByteBuffer r = raw("RM_GetPortLinkReConfigInfo", fcoe(), 1164, -1, 0);
    LinkReconfigList list = new LinkReconfigList();
    Cases.eq(0, Cases.jni.JniGetLinkReConfigInfo(h(), fcoe(), list), "status");
    Cases.eq(new int[] {r.getInt(0), r.getInt(4), r.getInt(8)}, list.header, "header");
    Cases.check(list.entries.size() > 0 && list.entries.size() <= 32, list.entries.size() + " configurations");
    for (int i = 0; i < list.entries.size(); ++i) Cases.eq(r.getInt(12 + 36 * i), list.entries.get(i).id, "id " + i);
  }

  // cna0's port 0 has a 10GBASE-T PHY: the NVP the page sets is the port's
  // "Cable NVP" (0x347) from then on.
  public static void theCableNvpReachesThePortsPhy() {
    Cases.eq(0, Cases.jni.JniDiagSetNvp(h(), fcoe(), new GenericInt(66)), "status");
    byte[] nvp = LabCases.decode(Harness.list("port", h().bytes, fcoe().bytes)).get(0x347);
    Cases.check(nvp != null, "the port's Cable NVP");
    Cases.eq(66, LabCases.u32(nvp), "read back");
  }
}
