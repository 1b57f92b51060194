// The converged-adapter test mode. It stays on for the VM's life, so these
// cases run last, in name order (the first is a write before any read).
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

public final class TestModeCases {
  static Wwn h() { return Cases.thisHost(); }
  // Function 0 of port 'p' of slot 's' (the data set's MACs).
  static Wwn mac(int s, int p) { return new Wwn(0x00, 0x1f, 0x2b, 0xEE, s, p << 4, 0x12, 0x34); }

  static AdapterConfigInfo read(int slot) {
    Cases.jni.JniSetAdapterTestID(slot);
    AdapterConfigInfo info = new AdapterConfigInfo();
    Cases.eq(0, Cases.jni.JniGetAdapterConfigInfo(h(), mac(slot, 0), info), "read of slot " + slot);
    return info;
  }
  // A configured half of 'ports' ports whose functions all have 'protocol'.
  static AdapterConfigInfo wanted(int profile, int ports, int functions, int protocol, boolean sriov) {
    AdapterConfigInfo info = new AdapterConfigInfo();
    info.reboot.profileId = profile;
    for (int i = 0; i < ports; ++i) {
      PortConfig p = new PortConfig();
      p.mcType = 3;
      for (int j = 0; j < functions; ++j) p.functions.add(FunctionConfig.of(protocol, sriov && j == 0));
      info.reboot.ports.add(p);
    }
    return info;
  }
  static void noLibrary() {
    for (String line : Cases.calls())
      Cases.check(line.startsWith("RM_NewThread") || line.startsWith("RM_ThreadExit"), "library called: " + line);
  }

  public static void aWriteBeforeAnyReadIsKept() {
    Cases.jni.JniKestruneMockupEnabled();
    Cases.eq(0, Cases.jni.JniSetAdapterTestID(3), "select");
    Cases.eq(0, Cases.jni.JniSetAdapterConfigInfo(h(), mac(3, 0), wanted(24, 1, 2, 1, false)), "write");
    AdapterConfigInfo info = read(3);
    Cases.eq(24, info.reboot.values[0], "the written profile");
    Cases.eq(true, info.rebootRequired(), "waiting for a reboot");
    Cases.eq(2, info.reboot.port(0).functions.size(), "written function count");
    Cases.eq(20, info.active.values[0], "active half as built");
    noLibrary();
  }

  public static void bSlotFiveIsFourVnic2PortsOfFourNics() {
    AdapterConfigInfo info = read(5);
    Cases.eq(30, info.active.values[0], "profile 30");
    Cases.eq(4, info.active.ports.size(), "four ports");
    for (AdapterConfig half : new AdapterConfig[] {info.active, info.reboot})
      for (int i = 0; i < 4; ++i) {
        Cases.eq(3, half.port(i).mcType, "VNIC2");
        Cases.eq(4, half.port(i).functions.size(), "four functions");
        for (int j = 0; j < 4; ++j) Cases.eq(1, half.port(i).function(j).values[0], "NIC");
        Cases.eq(i + 4 * 3, half.port(i).function(3).values[7], "numbered p + 4j");
      }
    Cases.eq(9, info.profiles.size(), "nine profiles");
    ProfileConfig eighth = (ProfileConfig) info.profiles.get(7), ninth = (ProfileConfig) info.profiles.get(8);
    Cases.check(eighth.id == 30 && eighth.name.equals("NIC"), "eighth: " + eighth.id + " " + eighth.name);
    Cases.check(ninth.id == 31 && ninth.name.equals("NIC-Only, high octane"), "ninth: " + ninth.id + " " + ninth.name);
    Cases.eq(false, info.rebootRequired(), "nothing pending");
    Cases.eq("001f2bee05000000", ((Wwn) info.reboot.port(0).function(0).values[8]).hex(), "the lab's OUI");
    noLibrary();
  }

  public static void cIdsOutsideTheSetChangeNothing() {
    Cases.jni.JniSetAdapterTestID(5);
    Cases.eq(0, Cases.jni.JniSetAdapterTestID(16), "16");
    Cases.eq(0, Cases.jni.JniSetAdapterTestID(-1), "-1");
    Cases.jni.JniKestruneMockReboot(16);
    Cases.jni.JniKestruneMockReboot(-1);
    AdapterConfigInfo info = new AdapterConfigInfo();
    Cases.eq(0, Cases.jni.JniGetAdapterConfigInfo(h(), mac(5, 0), info), "read");
    Cases.eq(30, info.active.values[0], "still slot 5");
    noLibrary();
  }

  public static void dSriovOnSomePortsSetsBit14() {
    AdapterConfigInfo info = read(0);
    Cases.eq(Arrays.asList(true, false), Arrays.asList(info.reboot.values[1], info.reboot.values[7]), "built: all ports");
    AdapterConfigInfo w = wanted(20, 2, 4, 1, false);
    ((FunctionConfig) ((PortConfig) w.reboot.ports.get(0)).functions.get(0)).sriov = true;
    Cases.eq(0, Cases.jni.JniSetAdapterConfigInfo(h(), mac(0, 0), w), "write");
    info = read(0);
    Cases.eq(Arrays.asList(false, true), Arrays.asList(info.reboot.values[1], info.reboot.values[7]), "bit 0, bit 14");
    Cases.eq(0, Cases.jni.JniSetAdapterConfigInfo(h(), mac(0, 0), wanted(20, 2, 4, 1, false)), "none");
    info = read(0);
    Cases.eq(Arrays.asList(false, false), Arrays.asList(info.reboot.values[1], info.reboot.values[7]), "neither");
  }

  public static void eAWriteWaitsForTheRebootThatActivatesIt() {
    AdapterConfigInfo before = read(2);
    Cases.eq(0, Cases.jni.JniSetAdapterConfigInfo(h(), mac(2, 0), wanted(23, 2, 3, 1, false)), "write");
    AdapterConfigInfo info = read(2);
    Cases.eq(true, info.rebootRequired(), "reboot required");
    Cases.eq(23, info.reboot.values[0], "configured profile");
    Cases.eq(Arrays.asList(before.active.values), Arrays.asList(info.active.values), "active half unchanged");
    Cases.jni.JniKestruneMockReboot(2);
    info = read(2);
    Cases.eq(false, info.rebootRequired(), "flag clear");
    Cases.eq(Arrays.asList(info.reboot.values), Arrays.asList(info.active.values), "halves equal");
    Cases.eq(3, info.active.port(1).functions.size(), "the written functions active");
    noLibrary();
  }

  public static void fChannelsComeFromTheDataSet() {
    Cases.jni.JniSetAdapterTestID(4);
    ChannelInfo info = new ChannelInfo();
    Cases.eq(0, Cases.jni.JniGetChannelInfo(h(), mac(4, 1), info, false), "status");
    Cases.eq(new int[] {2, 2, 1, 1, 2}, info.state, "VNIC1 offered and configured");
    Cases.eq(8, info.channels.size(), "one channel a function");
    ChannelEntry e = (ChannelEntry) info.channels.get(1);
    Cases.eq(Arrays.asList(3, 2), Arrays.asList(e.values).subList(0, 2), "function 3 of port 1: FCoE");
    ChannelInfo none = new ChannelInfo();
    Cases.eq(1, Cases.jni.JniGetChannelInfo(h(), new Wwn(0x00, 0x1f, 0x2b, 0xEE, 4, 0x01), none, false),
             "no port of that MAC: an empty record");
    Cases.eq(0, none.channels.size(), "no channels");
    noLibrary();
    // An LPVID change stays in the data set; a link change goes to the library.
    List<Object> wantedChannels = new ArrayList<>();
    for (Object o : info.channels) {
      ChannelEntry c = (ChannelEntry) o;
      wantedChannels.add(ChannelEntry.of((Integer) c.values[0], (Integer) c.values[1], 1, 555, (Integer) c.values[5],
                                         -1, -1));
    }
    ChannelInfo write = new ChannelInfo();
    write.channels.addAll(wantedChannels);
    ((ChannelEntry) write.channels.get(0)).link = 0;
    Cases.eq(0, Cases.jni.JniSetChannelInfo(h(), mac(4, 1), write, 1, false), "write");
    List<String> calls = Cases.calls("RM_SetChannelMgmtPortInfo");
    Cases.eq(1, calls.size(), "the link change only: " + calls);
    Cases.check(calls.get(0).contains(" selector=1 "), calls.get(0));
    ChannelInfo again = new ChannelInfo();
    Cases.eq(0, Cases.jni.JniGetChannelInfo(h(), mac(4, 1), again, false), "read back");
    Cases.eq(555, ((ChannelEntry) again.channels.get(2)).values[6], "the stored LPVID");
  }

  public static void gFunctionCountsAndDefaults() {
    Cases.jni.JniSetAdapterTestID(7);
    Cases.eq(0, Cases.jni.JniSetAriFuncs(h(), mac(7, 0), 16), "16");
    AdapterConfigInfo info = read(7);
    Cases.eq(16, info.reboot.values[5], "MaxFuncCount");
    Cases.eq(8, info.reboot.port(1).functions.size(), "per port");
    Cases.eq(0, Cases.jni.JniSetAriFuncs(h(), mac(7, 0), 64), "64");
    info = read(7);
    Cases.eq(16, info.reboot.port(0).functions.size(), "capped at 16");
    Cases.eq(0, Cases.jni.JniSetAriFuncs(h(), mac(7, 0), -1), "-1");
    info = read(7);
    Cases.eq(8, info.reboot.values[5], "built MaxFuncCount");
    Cases.eq(4, info.reboot.port(0).functions.size(), "built count");
    Cases.jni.JniSetAdapterTestID(13);
    Cases.eq(0, Cases.jni.JniSetAriFuncs(h(), mac(13, 0), 16), "an empty slot");
    info = read(13);
    Cases.eq(0, info.reboot.ports.size(), "stays empty");
    Cases.eq(0, info.profiles.size(), "no profiles");
    Cases.eq(0, Cases.jni.JniSetAdapterConfigDefaults(h(), mac(13, 0)), "defaults");
    noLibrary();
  }

  public static void hThreadsSeeWholeWrites() throws Exception {
    Cases.jni.JniSetAdapterTestID(5);
    final List<String> torn = java.util.Collections.synchronizedList(new ArrayList<>());
    Thread[] threads = new Thread[2];
    for (int t = 0; t < 2; ++t) {
      final int protocol = t + 1;
      threads[t] = new Thread(() -> {
        for (int k = 0; k < 200; ++k) {
          if (Cases.jni.JniSetAdapterConfigInfo(h(), mac(5, 0), wanted(30 + protocol, 4, 4, protocol, false)) != 0)
            torn.add("write failed");
          AdapterConfigInfo info = new AdapterConfigInfo();
          if (Cases.jni.JniGetAdapterConfigInfo(h(), mac(5, 0), info) != 0) torn.add("read failed");
          int profile = (Integer) info.reboot.values[0];
          for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
              if ((Integer) info.reboot.port(i).function(j).values[0] != profile - 30) torn.add("profile " + profile);
        }
      });
      threads[t].start();
    }
    for (Thread t : threads) t.join();
    Cases.eq(0, torn.size(), "torn reads: " + torn.subList(0, Math.min(5, torn.size())));
  }
}
