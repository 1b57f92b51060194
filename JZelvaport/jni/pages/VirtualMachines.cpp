// The virtual machine page: what the library learns from a host's agent of
// its virtualization host, its virtual machines and their virtual ports;
// whether this host runs in a virtual machine; and one SR-IOV virtual
// function of a converged port. This host's adapters answer the queries
// with 2 (not supported).
#include <jni.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"
#include "pages/StorageSupport.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;

// The answers of this page that are not the library's.
constexpr uint32_t kNoRecord = 1;   // a record could not be allocated
constexpr uint32_t kNoMachine = 1;  // no virtual machine owns the virtual port
constexpr size_t kNameRoom = 512;
constexpr size_t kInfoNameBytes = 255;
constexpr size_t kVportEntry = sizeof(RM_VirtualPortEntry);

// HBA API port states the front end shows for a virtual function's link.
constexpr jint kPortStateOnline = 2;
constexpr jint kPortStateLinkDown = 6;
constexpr jint kPortStateUnknown = 1;

std::string_view Field(const char* field, size_t n) { return std::string_view(field, n); }

// A list whose leading count gives the room: one entry first, then as many
// as the library asked for when it answered 7 (or 193).
template <class Op>
std::vector<uint8_t> ReadList(size_t entry, uint32_t firstFailure, Op op, uint32_t* status) {
  std::vector<uint8_t> list = jnibridge::CountedBuffer(4, 1, entry, firstFailure);
  jnibridge::StoreU32(list, 0, 1);
  *status = op(list.data());
  if (*status == kStatusMoreData || *status == kStatusBufferAllocation) {
    const uint32_t needed = jnibridge::LoadU32(list, 0);
    list = jnibridge::CountedBuffer(4, needed, entry, kStatusAllocationFailed);
    jnibridge::StoreU32(list, 0, needed);
    *status = op(list.data());
  }
  return list;
}

uint64_t Held(const std::vector<uint8_t>& list, size_t entry) {
  return std::min<uint64_t>(jnibridge::LoadU32(list, 0), jnibridge::EntriesHeld(list, 4, entry));
}

// At most 'n' bytes of a UTF-8 text, not ending inside a character.
std::string Cut(std::string_view text, size_t n) {
  if (text.size() <= n) return std::string(text);
  size_t end = n;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetVMHostInfo(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                          jobject info) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetVMHostInfo()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass hostInfo = call.FindClass("VMHostInfo");
    jmethodID ctor =
        call.Method(hostInfo, "<init>", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/Long;)V");
    jmethodID sync = call.Method(hostInfo, "sync", "(LVMHostInfo;)V");
    jclass longClass = call.FindClass("java/lang/Long");
    jmethodID longCtor = call.Method(longClass, "<init>", "(J)V");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    call.Need(info);
    std::vector<uint8_t> buffer = jnibridge::CountedBuffer(0, 1, sizeof(RM_VMHostInfo), kNoRecord);
    const uint32_t status = RM_VMGetHostInfo(a.host, a.port, buffer.data());
    if (status != 0) return static_cast<jint>(status);
    RM_VMHostInfo r;
    std::memcpy(&r, buffer.data(), sizeof r);
    jstring name = call.Text(Field(r.ServerName, sizeof r.ServerName), kStatusJniMethodInvoke);
    jstring version = call.Text(Field(r.ServerVersion, sizeof r.ServerVersion), kStatusJniMethodInvoke);
    jstring address = call.Text(Field(r.MgmtAddress, sizeof r.MgmtAddress), kStatusJniMethodInvoke);
    jobject upTime = call.New(longClass, longCtor, Args().j(r.UpTime));
    jobject fresh = call.New(hostInfo, ctor, Args().obj(name).obj(version).obj(address).obj(upTime));
    call.Void(info, sync, Args().obj(fresh));
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetVMachineList(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                            jobject names) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetVMachineList()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass arrayList = env->FindClass("java/util/ArrayList");
    if (arrayList == nullptr) {
      env->ExceptionClear();
      return static_cast<jint>(kStatusJniMethodSetup);
    }
    jmethodID add = call.Method(arrayList, "add", "(ILjava/lang/Object;)V");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    call.Need(names);
    uint32_t status = 0;
    const std::vector<uint8_t> list = ReadList(
        RM_VM_NAME_BYTES, kStatusBufferAllocation, [&](uint8_t* l) { return RM_ListVM(a.host, a.port, l); }, &status);
    if (status != 0) return static_cast<jint>(status);
    const uint64_t count = Held(list, RM_VM_NAME_BYTES);
    for (uint64_t i = 0; i < count; ++i) {
      const auto* name = reinterpret_cast<const char*>(list.data() + 4 + i * RM_VM_NAME_BYTES);
      jstring text = call.Text(Field(name, RM_VM_NAME_BYTES), kStatusJniMethodInvoke);
      call.Void(names, add, Args().i(static_cast<int32_t>(i)).obj(text));
      call.Drop(text);
    }
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetVPortListFromVM(JNIEnv* env, jobject, jobject hostArg,
                                                               jobject portArg, jstring vmArg, jobject vports) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetVPortListFromVM()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jmethodID wwnCtor = call.Method(wwn, "<init>", "()V");
    jmethodID setWwn = call.Method(wwn, "setWwn", "([B)V");
    jclass arrayList = env->FindClass("java/util/ArrayList");
    if (arrayList == nullptr) {
      env->ExceptionClear();
      return static_cast<jint>(kStatusJniMethodSetup);
    }
    jmethodID add = call.Method(arrayList, "add", "(ILjava/lang/Object;)V");
    jclass vportInfo = call.FindClass("VportInfo");
    jmethodID ctor = call.Method(vportInfo, "<init>", "()V");
    jmethodID setPort = call.Method(vportInfo, "SetPortWWN", "(LWwn;)V");
    jmethodID setNode = call.Method(vportInfo, "SetNodeWWN", "(LWwn;)V");
    jmethodID setProxy = call.Method(vportInfo, "SetProxyAddress", "(LWwn;)V");
    jmethodID setInfo = call.Method(vportInfo, "SetVportInfo", "(ILjava/lang/String;Z)V");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    call.Need(vports);
    const std::string vm = jnibridge::FixedText(call, vmArg, kNameRoom);
    uint32_t status = 0;
    const std::vector<uint8_t> list = ReadList(
        kVportEntry, kStatusAllocationFailed,
        [&](uint8_t* l) { return RM_GetVPortFromVM(a.host, a.port, vm.c_str(), l); }, &status);
    jstring noName = call.Text("");
    if (status != 0) return static_cast<jint>(status);
    const uint64_t count = Held(list, kVportEntry);
    for (uint64_t i = 0; i < count; ++i) {
      RM_VirtualPortEntry e;
      std::memcpy(&e, list.data() + 4 + i * kVportEntry, sizeof e);
      auto holder = [&](const HBA_WWN& name) {
        jobject object = call.New(wwn, wwnCtor);
        jbyteArray bytes = call.Bytes(name.wwn, 8);
        call.Void(object, setWwn, Args().obj(bytes));
        call.Drop(bytes);
        return object;
      };
      jobject port = holder(e.wwpn);
      jobject node = holder(e.wwnn);
      jobject info = call.New(vportInfo, ctor);
      call.Void(info, setProxy, Args().obj(port));
      call.Void(info, setPort, Args().obj(port));
      call.Void(info, setNode, Args().obj(node));
      call.Void(info, setInfo, Args().i(static_cast<int32_t>(e.fcId)).obj(noName).z(false));
      call.Void(vports, add, Args().i(static_cast<int32_t>(i)).obj(info));
      for (jobject local : {port, node, info}) call.Drop(local);
    }
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetVMachineInfo(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                            jstring vmArg, jobject info) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetVMachineInfo()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass vmInfo = call.FindClass("VMInfo");
    jmethodID setter = call.Method(vmInfo, "setVMInfo", "(ILVMHostInfo;Ljava/lang/String;IILjava/lang/String;)V");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    call.Need(info);
    if (vmArg == nullptr) return static_cast<jint>(kStatusJniObjectAlloc);
    std::string name;
    {
      jnibridge::Utf8Chars chars(call, vmArg);
      name = Cut(chars.view(), kInfoNameBytes);
    }
    std::vector<uint8_t> buffer = jnibridge::CountedBuffer(0, 1, sizeof(RM_VMInfo), kNoRecord);
    const uint32_t status = RM_GetVMInfo(a.host, a.port, name.c_str(), buffer.data());
    if (status != 0) return static_cast<jint>(status);
    RM_VMInfo r;
    std::memcpy(&r, buffer.data(), sizeof r);
    jstring vmName = call.Text(Field(r.Name, sizeof r.Name));
    jstring guest = call.Text(Field(r.GuestOs, sizeof r.GuestOs));
    call.Void(info, setter,
              Args().i(static_cast<int32_t>(r.Version)).obj(nullptr).obj(vmName).i(static_cast<int32_t>(r.State))
                  .i(static_cast<int32_t>(r.Memory)).obj(guest));
    return 0;
  });
}

JNIEXPORT jstring JNICALL Java_MgmtcoreJni_JniGetVMachineFromVPort(JNIEnv* env, jobject, jobject hostArg,
                                                                    jobject portArg, jobject vport) {
  jnibridge::Trace(" JNI: Java_MgmtcoreJni_JniGetVMachineFromVPort()\n");
  Call call(env);
  try {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    call.Method(wwn, "<init>", "()V");
    jclass vportInfo = call.FindClass("VportInfo");
    jmethodID getPhysical = call.Method(vportInfo, "getPhysicalPortWWN", "()LWwn;");
    jmethodID getPort = call.Method(vportInfo, "getPortWWN", "()LWwn;");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    RM_VPortPair pair;
    pair.PhysicalWwpn = call.Wwn(call.Object(vport, getPhysical), getWwnByte);
    pair.VportWwpn = call.Wwn(call.Object(vport, getPort), getWwnByte);
    std::vector<uint8_t> answer = jnibridge::ListBuffer(2 * RM_VM_TEXT_BYTES);
    if (RM_GetVMFromVPort(a.host, a.port, &pair, reinterpret_cast<char*>(answer.data())) != 0) return nullptr;
    return call.Text(Field(reinterpret_cast<const char*>(answer.data()), RM_VM_TEXT_BYTES));
  } catch (const jnibridge::Fail&) {
    env->ExceptionClear();
    return nullptr;
  }
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetVMachineInfoFromVPort(JNIEnv* env, jobject self, jobject host,
                                                                     jobject port, jobject vport, jobject info) {
  jnibridge::Trace(" JNI: Java_MgmtcoreJni_JniGetVMachineInfoFromVPort()\n");
  jstring name = Java_MgmtcoreJni_JniGetVMachineFromVPort(env, self, host, port, vport);
  if (name == nullptr) return static_cast<jint>(kNoMachine);
  return Java_MgmtcoreJni_JniGetVMachineInfo(env, self, host, port, name, info);
}

JNIEXPORT jboolean JNICALL Java_MgmtcoreJni_JniRunningInVM(JNIEnv*, jobject) {
  return RM_RunningInVM() == 1 ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetVirtualFunctionProperties(JNIEnv* env, jobject, jobject hostArg,
                                                                         jobject pfArg, jobject vfArg,
                                                                         jobject info) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass mac = call.FindClass("Mac");
    jmethodID getMacByte = call.Method(mac, "getMacByte", "(I)B");
    jclass vfInfo = call.FindClass("VFInfo");
    jmethodID setter = call.Method(vfInfo, "setVFInfo", "(IILjava/lang/String;)V");
    const RM_HostAddr host = call.Host(hostArg, getWwnByte);
    const HBA_WWN pf = call.Wwn(pfArg, getMacByte);
    const HBA_WWN vf = call.Wwn(vfArg, getMacByte);
    call.Need(info);
    uint64_t function = 0;
    std::memcpy(&function, vf.wwn, sizeof function);
    RM_VirtualFunctionProperties r;
    std::memset(&r, 0, sizeof r);
    r.Version = 1;
    if (const uint32_t status = RM_GetVirtualFunctionProperties(host, pf, function, &r); status != 0)
      return static_cast<jint>(status);
    jstring rate = call.Text(Field(r.TxRate, sizeof r.TxRate));
    const jint state = r.LinkState == 0 ? kPortStateLinkDown : r.LinkState == 1 ? kPortStateOnline : kPortStateUnknown;
    call.Void(info, setter, Args().i(static_cast<int32_t>(r.VlanId)).i(state).obj(rate));
    return 0;
  });
}

}  // extern "C"
