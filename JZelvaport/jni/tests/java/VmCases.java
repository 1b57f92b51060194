// The virtual machine page against the fake library (an agent's answers).
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

public final class VmCases {
  static Wwn h() { return Cases.agent(23333, 127, 0, 0, 9); }
  static Wwn p() { return Cases.port(); }

  public static void theHostInfoReachesTheCallersObject() {
    Cases.Record r = new Cases.Record(772).text(0, "vhost").text(256, "7.0").text(512, "https://vh").u32(768, 0xFFFFFFF0L);
    Cases.answer("RM_VMGetHostInfo", 0, r.bytes());
    VMHostInfo info = new VMHostInfo();
    Cases.eq(0, Cases.jni.JniGetVMHostInfo(h(), p(), info), "status");
    Cases.eq(Arrays.asList("vhost", "7.0", "https://vh", 0xFFFFFFF0L),
             Arrays.asList(info.name, info.version, info.url, info.upTime), "values, up time without sign");
    Cases.eq(1, info.syncs, "one sync");
    Cases.answer("RM_VMGetHostInfo", 113);
    Cases.eq(113, Cases.jni.JniGetVMHostInfo(h(), p(), info), "refused");
    Cases.eq(1, info.syncs, "untouched");
  }

  static byte[] vmNames(int count, int held) {
    Cases.Record r = new Cases.Record(4 + 512 * held).u32(0, count);
    for (int i = 0; i < held; ++i) r.text(4 + 512 * i, "vm" + i);
    return r.bytes();
  }

  public static void threeMachinesTakeASecondCallWithRoomForThree() {
    Cases.answer("RM_ListVM", 7, Cases.le(4, 3));
    Cases.answer("RM_ListVM", 0, vmNames(3, 3));
    ArrayList<Object> names = new ArrayList<>();
    Cases.eq(0, Cases.jni.JniGetVMachineList(h(), p(), names), "status");
    Cases.eq(Arrays.asList("vm0", "vm1", "vm2"), names, "names");
    List<String> calls = Cases.calls("RM_ListVM");
    Cases.check(calls.get(0).contains(" room=1 ") && calls.get(1).contains(" room=3 "), calls.toString());
    Cases.answer("RM_ListVM", 0, vmNames(5, 1));
    names.clear();
    Cases.eq(0, Cases.jni.JniGetVMachineList(h(), p(), names), "an odd count");
    Cases.eq(1, names.size(), "what the record holds");
    Cases.answer("RM_ListVM", 7, Cases.le(4, 0xFFFFFFFFL));
    Cases.eq(35, Cases.jni.JniGetVMachineList(h(), p(), names), "a count no buffer may take");
    Cases.answer("RM_ListVM", 2);
    Cases.eq(2, Cases.jni.JniGetVMachineList(h(), p(), names), "not supported");
  }

  public static void aMachinesVirtualPorts() {
    Cases.Record r = new Cases.Record(4 + 24 * 2).u32(0, 2);
    r.u8(4, 0x28).u8(11, 1).u8(12, 0x29).u8(19, 1).u32(20, 0x10101);
    r.u8(28, 0x28).u8(35, 2).u8(36, 0x29).u8(43, 2).u32(44, 0x10102);
    Cases.answer("RM_GetVPortFromVM", 7, Cases.le(4, 2));
    Cases.answer("RM_GetVPortFromVM", 0, r.bytes());
    ArrayList<Object> vports = new ArrayList<>();
    Cases.eq(0, Cases.jni.JniGetVPortListFromVM(h(), p(), "vm one", vports), "status");
    Cases.eq(2, vports.size(), "entries");
    VportInfo second = (VportInfo) vports.get(1);
    Cases.eq(Arrays.asList("2800000000000002", "2900000000000002", "2800000000000002"),
             Arrays.asList(second.port.hex(), second.node.hex(), second.proxy.hex()), "names");
    Cases.eq(Arrays.asList(0x10102, "", false), Arrays.asList(second.info), "fc id, empty name, not read-only");
    Cases.check(Cases.calls("RM_GetVPortFromVM").get(1).contains(" name=vm one room=2 "), "request");
    char[] fill = new char[512];
    Arrays.fill(fill, 'v');
    Cases.eq(4, Cases.jni.JniGetVPortListFromVM(h(), p(), new String(fill), vports), "a name of 512 bytes");
    Cases.eq(1003, Cases.jni.JniGetVPortListFromVM(h(), p(), null, vports), "no name");
    Cases.eq(2, Cases.calls("RM_GetVPortFromVM").size(), "library calls");
  }

  public static void oneMachineAndTheMachineOfAVport() {
    Cases.Record r = new Cases.Record(1296).u32(0, 1).text(776, "vm one").u32(1032, 4).u32(1036, 2048)
        .text(1040, "guest os");
    Cases.answer("RM_GetVMInfo", 0, r.bytes());
    VMInfo info = new VMInfo();
    char[] fill = new char[300];
    Arrays.fill(fill, 'n');
    Cases.eq(0, Cases.jni.JniGetVMachineInfo(h(), p(), new String(fill), info), "status");
    Cases.eq(Arrays.asList(1, null, "vm one", 4, 2048, "guest os"), Arrays.asList(info.values), "values");
    Cases.check(Cases.calls("RM_GetVMInfo").get(0).contains(" name=" + new String(fill, 0, 255) + " @"),
                "the first 255 characters");
    Cases.eq(1003, Cases.jni.JniGetVMachineInfo(h(), p(), null, info), "no name");

    VportInfo vport = new VportInfo(new Wwn(0x10, 0, 0, 0, 0, 0, 0, 1), new Wwn(0x28, 0, 0, 0, 0, 0, 0, 1));
    Cases.answer("RM_GetVMFromVPort", 0, "vm one".getBytes());
    Cases.eq("vm one", Cases.jni.JniGetVMachineFromVPort(h(), p(), vport), "name");
    Cases.check(Cases.calls("RM_GetVMFromVPort").get(0).contains(" pair=10000000000000012800000000000001 "), "pair");
    Cases.answer("RM_GetVMFromVPort", 0, "vm one".getBytes());
    Cases.answer("RM_GetVMInfo", 0, r.bytes());
    VMInfo viaVport = new VMInfo();
    Cases.eq(0, Cases.jni.JniGetVMachineInfoFromVPort(h(), p(), vport, viaVport), "info through the vport");
    Cases.eq("vm one", viaVport.values[2], "its machine");
    Cases.answer("RM_GetVMFromVPort", 111);
    Cases.eq(1, Cases.jni.JniGetVMachineInfoFromVPort(h(), p(), vport, viaVport), "no machine");
    Cases.eq(null, Cases.jni.JniGetVMachineFromVPort(h(), p(), null), "no vport");
  }

  public static void runningInAVmAndVirtualFunctions() {
    Cases.check(!Cases.jni.JniRunningInVM(), "0");
    Cases.answer("RM_RunningInVM", 1);
    Cases.check(Cases.jni.JniRunningInVM(), "1");
    Mac pf = new Mac(), vf = new Mac();
    for (int i = 0; i < 8; ++i) {
      pf.bytes[i] = (byte) (0x10 + i);
      vf.bytes[i] = (byte) (0x20 + i);
    }
    int[] states = {-1, 0, 1, 7};
    int[] shown = {1, 6, 2, 1};
    for (int k = 0; k < states.length; ++k) {
      Cases.Record r = new Cases.Record(48).u8(0, 1).u32(8, 100 + k).u32(12, states[k]).text(16, "10 Gbit/sec");
      Cases.answer("RM_GetVirtualFunctionProperties", 0, r.bytes());
      VFInfo info = new VFInfo();
      Cases.eq(0, Cases.jni.JniGetVirtualFunctionProperties(h(), pf, vf, info), "state " + states[k]);
      Cases.eq(Arrays.asList(100 + k, shown[k], "10 Gbit/sec"), Arrays.asList(info.values), "state " + states[k]);
    }
    String call = Cases.calls("RM_GetVirtualFunctionProperties").get(0);
    Cases.check(call.contains(" 1011121314151617 vf=2021222324252627 version=1 "), call);
    Cases.answer("RM_GetVirtualFunctionProperties", 261);
    Cases.eq(261, Cases.jni.JniGetVirtualFunctionProperties(h(), pf, vf, new VFInfo()), "refused");
  }
}
