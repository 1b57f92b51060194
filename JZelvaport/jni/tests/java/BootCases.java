// The boot page against the fake library.
import java.util.Arrays;

public final class BootCases {
  static Wwn h() { return Cases.thisHost(); }
  static Wwn p() { return Cases.port(); }

  static Cases.Record group(Cases.Record r, int at, int value, int def, int min, int max) {
    return r.u32(at, value).u32(at + 4, def).u32(at + 8, min).u32(at + 12, max);
  }

  static byte[] x86() {
    Cases.Record r = new Cases.Record(356).u32(0, 1);
    group(r, 4, 1, 0, 0, 1);
    group(r, 20, 0, 1, 0, 1);
    group(r, 36, 8, 0, 0, 32);
    group(r, 52, 2, 0, 0, 3);
    group(r, 132, 0xEF, 0, 0, 0xEF);
    group(r, 180, 3, 0, 0, 3);
    group(r, 212, 1, 1, 0, 1);
    for (int i = 0; i < 8; ++i) {
      int at = 228 + 16 * i;
      r.u8(at, 0x20).u8(at + 7, i).u32(at + 8, 0x010200 + i).u32(at + 12, i);
    }
    return r.bytes();
  }

  public static void anX86ReadConvertsEveryParameterAndEightDevices() {
    Cases.answer("RM_GetBootParamsX86", 0, x86());
    BootParams b = new BootParams();
    Cases.eq(0, Cases.jni.JniGetBootParams(h(), p(), b, 0), "status");
    Cases.eq(true, b.configured, "configured");
    Cases.eq(Arrays.asList(true, false), Arrays.asList(b.read.get("adapterBoot").values), "adapter boot");
    Cases.eq(Arrays.asList(8, 0, 32, 0), Arrays.asList(b.read.get("linkSpeed").values), "current, default, max, min");
    Cases.eq(Arrays.asList(0xEF, 0, 0xEF, 0), Arrays.asList(b.read.get("defaultAlpa").values), "ALPA");
    Cases.eq(Arrays.asList(true, true), Arrays.asList(b.read.get("startUnit").values), "start unit");
    Cases.eq(12, b.read.size(), "x86 parameters");
    Cases.check(!b.read.containsKey("maxLuns") && !b.read.containsKey("sfs"), "no parameter of another type");
    for (int i = 0; i < 8; ++i) {
      Object[] v = ((BootDeviceParams) b.devices.get(i)).values;
      Cases.eq("20000000000000" + String.format("%02x", i), ((Wwn) v[0]).hex(), "device " + i + " WWPN");
      Cases.eq(Arrays.asList(0x010200 + i, i), Arrays.asList(v).subList(1, 3), "device " + i);
    }
    Cases.check(Cases.jni.JniIsBootTypeConfigured(h(), p(), 0) == false, "no answer scripted: not configured");
    Cases.answer("RM_GetBootParamsX86", 0, x86());
    Cases.check(Cases.jni.JniIsBootTypeConfigured(h(), p(), 0), "configured");
    Cases.answer("RM_GetBootParamsX86", 251, x86());
    Cases.check(!Cases.jni.JniIsBootTypeConfigured(h(), p(), 0), "refused");
    Cases.check(!Cases.jni.JniIsBootTypeConfigured(h(), p(), 3), "type 3");
    Cases.eq(4, Cases.calls("RM_GetBootParamsX86").size(), "library reads (none for type 3)");
  }

  public static void anUnconfiguredEfiShows256LunsAndOpenBootOneDevice() {
    Cases.Record efi = new Cases.Record(392);
    group(efi, 148, 0, 0, 1, 4096);
    for (int i = 0; i < 8; ++i) efi.u64(200 + 24 * i + 16, 0x100000000L + i);
    Cases.answer("RM_GetBootParamsEFI", 0, efi.bytes());
    BootParams b = new BootParams();
    Cases.eq(0, Cases.jni.JniGetBootParams(h(), p(), b, 1), "EFI");
    Cases.eq(false, b.configured, "not configured");
    Cases.eq(Arrays.asList(256, 256, 4096, 1), Arrays.asList(b.read.get("maxLuns").values), "LUNs per target");
    Cases.eq(10, b.read.size(), "EFI parameters");
    Cases.eq(0x100000007L, ((BootDeviceParams) b.devices.get(7)).values[2], "a 64-bit LUN");

    Cases.Record ob = new Cases.Record(184).u32(0, 1);
    group(ob, 132, 1, 0, 0, 1);
    ob.u8(152, 0x21).u32(160, 0xE8).u32(164, 5).u8(168, 0x40).u8(175, 0x07).u32(176, 70000 & 0xFFFF);
    Cases.answer("RM_GetBootParamsOB", 0, ob.bytes());
    b = new BootParams();
    Cases.eq(0, Cases.jni.JniGetBootParams(h(), p(), b, 2), "OpenBoot");
    Cases.eq(7, b.read.size(), "OpenBoot parameters");
    Object[] d = ((BootDeviceParams) b.devices.get(0)).values;
    Cases.eq(Arrays.asList(0xE8, 5), Arrays.asList(d).subList(1, 3), "D_ID and LUN");
    Cases.eq(new byte[] {0x40, 0, 0, 0, 0, 0, 0, 7}, d[3], "the LUN bytes");
    Cases.eq(4464, d[4], "target id");
    Cases.eq(null, ((BootDeviceParams) b.devices.get(1)).values, "one device only");

    Cases.Record configured = new Cases.Record(392).u32(0, 1);
    group(configured, 148, 16, 0, 1, 4096);
    Cases.answer("RM_GetBootParamsEFI", 0, configured.bytes());
    b = new BootParams();
    Cases.eq(0, Cases.jni.JniGetBootParams(h(), p(), b, 1), "configured EFI");
    Cases.eq(Arrays.asList(16, 256, 4096, 1), Arrays.asList(b.read.get("maxLuns").values), "its own current value");
  }

  public static void failuresLeaveTheObjectAsItWas() {
    BootParams b = new BootParams();
    Cases.eq(4, Cases.jni.JniGetBootParams(h(), p(), b, 3), "type 3");
    Cases.eq(0, Cases.calls().size(), "library calls");
    Cases.answer("RM_GetBootParamsX86", 9, x86());
    Cases.eq(9, Cases.jni.JniGetBootParams(h(), p(), b, 0), "target mode");
    Cases.eq(null, b.configured, "untouched");
    Cases.eq(0, b.read.size(), "no parameter");
    b.missing = "topology";
    Cases.answer("RM_GetBootParamsX86", 0, x86());
    Cases.eq(1002, Cases.jni.JniGetBootParams(h(), p(), b, 0), "a getter without its object");
    Cases.eq(2, b.read.size(), "those converted before it stay");
  }

  public static void aWrittenRecordCarriesOnlyCurrentWords() {
    BootParams b = new BootParams();
    b.pending.put("adapterBoot", 1);
    b.pending.put("linkSpeed", 8);
    b.pending.put("defaultAlpa", 0x10);
    b.pending.put("sfs", 1);
    BootDeviceParams d = (BootDeviceParams) b.devices.get(0);
    d.wwpn = new Wwn(0x21, 0, 0, 0, 0, 0, 0, 9);
    d.did = 0xE8;
    d.lun = 5;
    d.lunBytes = new byte[] {0x40, 1, 0, 0, 0, 0, 0, 0};
    d.targetId = 70000;
    Cases.eq(0, Cases.jni.JniSetBootParams(h(), p(), b, 2), "OpenBoot");
    String hex = Cases.calls("RM_SetBootParamsOB").get(0).split(" record=")[1].split(" ")[0];
    Cases.Record expected = new Cases.Record(184).u32(4, 1).u32(36, 8).u32(100, 0x10).u32(132, 1);
    expected.u8(152, 0x21).u8(159, 9).u32(160, 0xE8).u32(164, 5).u8(168, 0x40).u8(169, 1).u32(176, 4464);
    Cases.eq(Cases.hex(expected.bytes()), hex, "the record");

    Cases.eq(0, Cases.jni.JniSetBootParams(h(), p(), b, 1), "EFI");
    hex = Cases.calls("RM_SetBootParamsEFI").get(0).split(" record=")[1].split(" ")[0];
    Cases.check(hex.startsWith(Cases.hex(new Cases.Record(40).u32(4, 1).u32(36, 8).bytes())), "EFI head " + hex);
    ((BootDeviceParams) b.devices.get(3)).lun = -2;
    Cases.eq(0, Cases.jni.JniSetBootParams(h(), p(), b, 0), "x86");
    hex = Cases.calls("RM_SetBootParamsX86").get(0).split(" record=")[1].split(" ")[0];
    Cases.eq("feffffff", hex.substring(2 * (228 + 48 + 12), 2 * (228 + 48 + 16)), "x86 LUN of device 3");
    Cases.eq(4, Cases.jni.JniSetBootParams(h(), p(), b, 3), "type 3");
    Cases.eq(3, Cases.calls().size(), "library calls");
    Cases.throwInSetter = true;
    d.wwpn = null;
    Cases.eq(1002, Cases.jni.JniSetBootParams(h(), p(), b, 2), "a device without its WWPN");
    Cases.eq(3, Cases.calls().size(), "nothing written");
  }

  public static void theBiosSwitchAndNetworkBoot() {
    Cases.eq(0, Cases.jni.JniSetBootBiosState(h(), p(), false), "off");
    Cases.eq(0, Cases.jni.JniSetBootBiosState(h(), p(), true), "on");
    Cases.check(Cases.calls("RM_SetBootBiosState").get(0).contains(" state=0 "), "off is 0");
    Cases.check(Cases.calls("RM_SetBootBiosState").get(1).contains(" state=1 "), "on is 1");
    Cases.eq(0, Cases.jni.JniSetNetbootParams(h(), p(), 0, "PXE"), "state 0");
    Cases.check(Cases.calls("RM_SetNetbootParams").get(0).contains(" state=0 text=(null) "), "no text");
    Cases.answer("RM_SetNetbootParams", 119);
    Cases.eq(119, Cases.jni.JniSetNetbootParams(h(), p(), 1, "PXE"), "refused");
    Cases.check(Cases.calls("RM_SetNetbootParams").get(1).contains(" state=1 text=PXE "), "the method");
    char[] fill = new char[256];
    Arrays.fill(fill, 'm');
    Cases.eq(4, Cases.jni.JniSetNetbootParams(h(), p(), 1, new String(fill)), "a method of 256 bytes");
    Cases.eq(1003, Cases.jni.JniSetNetbootParams(h(), p(), 1, null), "no method");
    Cases.eq(2, Cases.calls("RM_SetNetbootParams").size(), "library calls");
  }
}
