// The virtual port page: a port's readiness for virtual ports, how many it
// has, one virtual port's attributes, creating one (deleting it again when
// it was created but cannot become active for want of the fabric) and
// deleting one.
#include <jni.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "pages/StorageSupport.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;

constexpr uint8_t kRecordVersion = 3;
constexpr uint32_t kFirstRoom = 256;
constexpr size_t kNameRoom = 128;

// The eight readiness flags in the front end's order: adapter support,
// the NPIV parameter, SLI mode, adapter resources, link, fabric, switch
// support, fabric resources.
Args& ReadinessFlags(Args& args, uint32_t checklist) {
  for (int bit : {2, 0, 1, 3, 4, 5, 6, 7}) args.z((checklist >> bit) & 1u);
  return args;
}

RM_VPortAttributes NewRecord() {
  RM_VPortAttributes r;
  std::memset(&r, 0, sizeof r);
  r.version = kRecordVersion;
  return r;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetNpivSupport(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                           jobject attributes) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetNpivSupport()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    call.Method(wwn, "<init>", "()V");
    call.Method(wwn, "setWwn", "([B)V");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass hba = call.FindClass("HbaAttributes");
    jmethodID setter = call.Method(hba, "SetNpivSupport", "(ZZZZZZZZZZ)V");
    static const uint8_t kZero[8] = {};
    call.Bytes(kZero, 8);
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    call.Need(attributes);
    uint32_t checklist = 0, second = 0;
    if (const uint32_t status = RM_VPReadyStatus(a.host, a.port, &checklist, &second); status != 0)
      return static_cast<jint>(status);
    Args args;
    ReadinessFlags(args, checklist).z((second >> 1) & 1u).z((second >> 2) & 1u);
    call.Void(attributes, setter, args);
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetVportCount(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                          jobject count) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetVportCount()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jclass genericInt = call.FindClass("GenericInt");
    jmethodID setValue = call.Method(genericInt, "setValue", "(I)V");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    call.Need(count);
    constexpr size_t kEntry = sizeof(RM_VirtualPortEntry);
    std::vector<uint8_t> list = jnibridge::CountedBuffer(4, kFirstRoom, kEntry, kStatusAllocationFailed);
    jnibridge::StoreU32(list, 0, kFirstRoom);
    uint32_t status = RM_VPList(a.host, a.port, list.data());
    if (status == kStatusMoreData) {
      const uint32_t needed = jnibridge::LoadU32(list, 0);
      list = jnibridge::CountedBuffer(4, needed, kEntry, kStatusAllocationFailed);
      jnibridge::StoreU32(list, 0, needed);
      status = RM_VPList(a.host, a.port, list.data());
    }
    if (status != 0) return static_cast<jint>(status);
    call.Void(count, setValue, Args().i(static_cast<int32_t>(jnibridge::LoadU32(list, 0))));
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetVportInfo(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                         jobject vportArg, jobject info) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetVportInfo()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    call.Method(wwn, "<init>", "()V");
    call.Method(wwn, "setWwn", "([B)V");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass vportInfo = call.FindClass("VportInfo");
    jmethodID setter = call.Method(vportInfo, "SetVportInfo", "(ILjava/lang/String;Z)V");
    static const uint8_t kZero[8] = {};
    call.Bytes(kZero, 8);
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    const HBA_WWN vport = call.Wwn(vportArg, getWwnByte);
    call.Need(info);
    RM_VPortAttributes r = NewRecord();
    if (const uint32_t status = RM_VPGetAttributes(a.host, a.port, vport, &r); status != 0)
      return static_cast<jint>(status);
    jstring name = call.Text(std::string_view(r.name, sizeof r.name), kStatusJniMethodInvoke);
    call.Void(info, setter, Args().i(static_cast<int32_t>(r.fcId)).obj(name).z((r.flags & 1u) != 0));
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniCreateVport(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                        jobject create) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniCreateVport()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jmethodID setWwn = call.Method(wwn, "setWwn", "([B)V");
    jclass createInfo = call.FindClass("VportCreateInfo");
    jmethodID getAuto = call.Method(createInfo, "getAutoCreate", "()Z");
    jmethodID getWwpn = call.Method(createInfo, "getVportWwpn", "()LWwn;");
    jmethodID getWwnn = call.Method(createInfo, "getVportWwnn", "()LWwn;");
    jmethodID getName = call.Method(createInfo, "getVportName", "()Ljava/lang/String;");
    jmethodID setCreateInfo = call.Method(createInfo, "setVportCreateInfo", "(LWwn;LWwn;ZZZZZZZZ)V");
    call.Method(createInfo, "setVportReadyStatusInfo", "(ZZZZZZZZ)V");
    static const uint8_t kZero[8] = {};
    jbyteArray bytes = call.Bytes(kZero, 8);
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    call.Need(create);

    const bool automatic = call.Bool(create, getAuto);
    jobject wwpnHolder = call.Object(create, getWwpn);
    jobject wwnnHolder = call.Object(create, getWwnn);
    call.Need(create, getName);
    jobject nameObject = env->CallObjectMethod(create, getName);
    call.Check();
    const std::string name = jnibridge::FixedText(call, static_cast<jstring>(nameObject), kNameRoom);

    RM_VPortAttributes r = NewRecord();
    uint32_t status;
    if (automatic) {
      r.wwnn = call.Wwn(wwnnHolder, getWwnByte);
      status = RM_VPAutoGenCreate(a.host, a.port, &r, name.c_str());
    } else {
      r.wwpn = call.Wwn(wwpnHolder, getWwnByte);
      r.wwnn = call.Wwn(wwnnHolder, getWwnByte);
      status = RM_VPCreate(a.host, a.port, &r, name.c_str());
    }
    if (status == 0) {
      auto put = [&](jobject holder, const HBA_WWN& w) {
        call.Fill(bytes, w.wwn, 8);
        call.Void(holder, setWwn, Args().obj(bytes));
      };
      put(wwnnHolder, r.wwnn);
      if (automatic) put(wwpnHolder, r.wwpn);
    } else if (status == kStatusVportNotActive &&
               (r.checklist & (RM_VP_READY_FABRIC_SUPPORT | RM_VP_READY_FABRIC_RESOURCES)) !=
                   (RM_VP_READY_FABRIC_SUPPORT | RM_VP_READY_FABRIC_RESOURCES)) {
      // It can never become active on this fabric: do not leave it behind.
      (void)RM_VPDelete(a.host, a.port, r.wwpn);
    }
    Args args;
    args.obj(wwpnHolder).obj(wwnnHolder);
    call.Void(create, setCreateInfo, ReadinessFlags(args, r.checklist));
    return static_cast<jint>(status);
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniDeleteVport(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                        jobject vportArg) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniDeleteVport()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    const HBA_WWN vport = call.Wwn(vportArg, getWwnByte);
    return static_cast<jint>(RM_VPDelete(a.host, a.port, vport));
  });
}

}  // extern "C"
