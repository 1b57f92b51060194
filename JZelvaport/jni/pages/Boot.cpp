// The boot page: the boot settings and devices of one boot type (0 x86
// BIOS, 1 EFI, 2 OpenBoot) between the library's records and the front
// end's BootParams, the boot BIOS switch and a NIC function's network boot.
#include <jni.h>

#include <cstring>
#include <iterator>
#include <string>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "pages/StorageSupport.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;
using jnibridge::Throw;

enum BootType : jint { kX86 = 0, kEfi = 1, kOpenBoot = 2 };
constexpr uint32_t kDefaultLunsPerTarget = 256;

bool KnownType(jint type) { return type == kX86 || type == kEfi || type == kOpenBoot; }

union AnyBootRecord {
  BootParamsX86 x86;
  BootParamsEFI efi;
  BootParamsOB ob;
};

uint32_t ReadRecord(const jnibridge::Addresses& a, jint type, AnyBootRecord* r) {
  std::memset(r, 0, sizeof *r);
  switch (type) {
    case kX86: return RM_GetBootParamsX86(a.host, a.port, &r->x86);
    case kEfi: return RM_GetBootParamsEFI(a.host, a.port, &r->efi);
    default: return RM_GetBootParamsOB(a.host, a.port, &r->ob);
  }
}

// One parameter of a record and the BootParams getter of each side.
struct Param {
  const char* readGetter;
  const char* writeGetter;
  bool boolean;
  size_t x86, efi, ob;  // byte positions of the group; 0 where the type has none
};
constexpr Param kParams[] = {
    {"getAdapterBootEnabled", "isAdapterBootEnabled", true, 4, 4, 4},
    {"getBootFromSanEnabled", "isBootFromSanEnabled", true, 20, 20, 20},
    {"getTopology", "getTopologyValue", false, 52, 52, 52},
    {"getLinkSpeed", "getLinkSpeedValue", false, 36, 36, 36},
    {"getDefaultAlpa", "getDefaultAlpaValue", false, 132, 116, 100},
    {"getPlogiRetryTimer", "getPlogiRetryTimerValue", false, 180, 164, 116},
    {"getAutoBootSectorEnabled", "isAutoBootSectorEnabled", true, 100, 0, 0},
    {"getAutoScan", "getAutoScanValue", false, 116, 0, 0},
    {"getEdd30Enabled", "isEdd30Enabled", true, 148, 0, 0},
    {"getEnvVarEnabled", "isEnvVarEnabled", true, 164, 0, 0},
    {"getSpinupDelayEnabled", "isSpinupDelayEnabled", true, 196, 0, 0},
    {"getStartUnitCommandEnabled", "isStartUnitCommandEnabled", true, 212, 0, 0},
    {"getBootTargetScan", "getBootTargetScanValue", false, 0, 100, 0},
    {"getDevicePathSelection", "getDevicePathSelectionValue", false, 0, 132, 0},
    {"getMaxLunsPerTarget", "getMaxLunsPerTargetValue", false, 0, 148, 0},
    {"getResetDelayTimer", "getResetDelayTimerValue", false, 0, 180, 0},
    {"getSfsEnabled", "isSfsEnabled", true, 0, 0, 132},
};
constexpr size_t kCommonParams = 4;  // set before the configured flag

size_t At(const Param& p, jint type) { return type == kX86 ? p.x86 : type == kEfi ? p.efi : p.ob; }

BootParam* Group(AnyBootRecord* r, size_t at) {
  return reinterpret_cast<BootParam*>(reinterpret_cast<uint8_t*>(r) + at);
}

int DeviceCount(jint type) { return type == kOpenBoot ? 1 : BOOT_DEVICE_COUNT; }

struct WwnClass {
  jclass cls;
  jmethodID ctor, getByte, setWwn;
};
WwnClass WwnLookups(Call& call) {
  jclass cls = call.FindClass("Wwn");
  jmethodID ctor = call.Method(cls, "<init>", "()V");
  jmethodID getByte = call.Method(cls, "getWwnByte", "(I)B");
  jmethodID setWwn = call.Method(cls, "setWwn", "([B)V");
  return {cls, ctor, getByte, setWwn};
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_MgmtcoreJni_JniIsBootTypeConfigured(JNIEnv* env, jobject, jobject host, jobject port,
                                                                    jint type) {
  const jint configured = jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    const WwnClass w = WwnLookups(call);
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, w.getByte, host, port);
    if (!KnownType(type)) return 0;
    AnyBootRecord r;
    return ReadRecord(a, type, &r) == 0 && r.x86.Configured != 0 ? 1 : 0;
  });
  return configured == 1 ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetBootParams(JNIEnv* env, jobject, jobject host, jobject port,
                                                          jobject params, jint type) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    const WwnClass w = WwnLookups(call);
    jclass arrayList = call.FindClass("java/util/ArrayList");
    jmethodID get = call.Method(arrayList, "get", "(I)Ljava/lang/Object;");
    jclass bootParams = call.FindClass("BootParams");
    call.Method(bootParams, "setBootParamsX86", "(ZZIIIIZIZZZZ)V");
    call.Method(bootParams, "setBootParamsEfi", "(ZZIIIIIIII)V");
    call.Method(bootParams, "setBootParamsOpenBoot", "(ZZIIIIZ)V");
    jmethodID setConfigured = call.Method(bootParams, "setConfigured", "(Z)V");
    jmethodID getters[std::size(kParams)];
    for (size_t i = 0; i < std::size(kParams); ++i)
      getters[i] = call.Method(bootParams, kParams[i].readGetter, "()LBootParam;");
    jmethodID getDevices = call.Method(bootParams, "getBootDevices", "()Ljava/util/ArrayList;");
    jclass device = call.FindClass("BootDeviceParams");
    jmethodID setX86 = call.Method(device, "setBootDeviceParamsX86", "(LWwn;II)V");
    jmethodID setEfi = call.Method(device, "setBootDeviceParamsEfi", "(LWwn;IJ)V");
    jmethodID setOb = call.Method(device, "setBootDeviceParamsOpenBoot", "(LWwn;II[BI)V");
    static const uint8_t kZero[8] = {};
    jbyteArray bytes = call.Bytes(kZero, 8);
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, w.getByte, host, port);
    call.Need(params);
    if (!KnownType(type)) return static_cast<jint>(kStatusInvalidArgument);

    AnyBootRecord r;
    if (const uint32_t status = ReadRecord(a, type, &r); status != 0) return static_cast<jint>(status);
    auto convert = [&](size_t i) {
      const size_t at = At(kParams[i], type);
      if (at == 0) return;
      jclass paramClass = call.FindClass("BootParam");
      jmethodID setBoolean = call.Method(paramClass, "setBootParamBoolean", "(ZZ)V");
      jmethodID setValue = call.Method(paramClass, "setBootParam", "(IIII)V");
      jobject param = call.Object(params, getters[i]);
      const BootParam& g = *Group(&r, at);
      if (kParams[i].boolean)
        call.Void(param, setBoolean, Args().z(g.Value != 0).z(g.Default != 0));
      else
        call.Void(param, setValue, Args().i(g.Value).i(g.Default).i(g.Maximum).i(g.Minimum));
      call.Drop(param);
      call.Drop(paramClass);
    };
    for (size_t i = 0; i < kCommonParams; ++i) convert(i);
    call.Void(params, setConfigured, Args().z(r.x86.Configured != 0));
    if (type == kEfi) {
      // The adapter keeps no default for it; the front end shows 256.
      r.efi.MaxLunsPerTarget.Default = kDefaultLunsPerTarget;
      if (r.efi.Configured == 0) r.efi.MaxLunsPerTarget.Value = kDefaultLunsPerTarget;
    }
    for (size_t i = kCommonParams; i < std::size(kParams); ++i) convert(i);

    jobject devices = call.Object(params, getDevices);
    for (int i = 0; i < DeviceCount(type); ++i) {
      jobject d = jnibridge::ObjectAt(call, devices, get, i, device);
      jobject wwpn = call.New(w.cls, w.ctor);
      const uint8_t* name = type == kX86 ? r.x86.BootDevices[i].TargetWwpn
                            : type == kEfi ? r.efi.BootDevices[i].TargetWwpn
                                           : r.ob.TargetWwpn;
      call.Fill(bytes, name, 8);
      call.Void(wwpn, w.setWwn, Args().obj(bytes));
      if (type == kX86) {
        const BootDeviceX86& e = r.x86.BootDevices[i];
        call.Void(d, setX86, Args().obj(wwpn).i(static_cast<int32_t>(e.D_ID)).i(static_cast<int32_t>(e.LUN)));
      } else if (type == kEfi) {
        const BootDeviceEFI& e = r.efi.BootDevices[i];
        call.Void(d, setEfi, Args().obj(wwpn).i(static_cast<int32_t>(e.D_ID)).j(e.LUN));
      } else {
        uint8_t lun[8];
        std::memcpy(lun, &r.ob.Lun64, 8);
        call.Fill(bytes, lun, 8);
        call.Void(d, setOb,
                  Args().obj(wwpn).i(static_cast<int32_t>(r.ob.D_ID)).i(static_cast<int32_t>(r.ob.Lun8)).obj(bytes)
                      .i(static_cast<int32_t>(r.ob.TargetId)));
      }
      call.Drop(d);
      call.Drop(wwpn);
    }
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetBootParams(JNIEnv* env, jobject, jobject host, jobject port,
                                                          jobject params, jint type) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    const WwnClass w = WwnLookups(call);
    jclass arrayList = call.FindClass("java/util/ArrayList");
    jmethodID get = call.Method(arrayList, "get", "(I)Ljava/lang/Object;");
    jclass bootParams = call.FindClass("BootParams");
    jmethodID getters[std::size(kParams)];
    for (size_t i = 0; i < std::size(kParams); ++i)
      getters[i] = call.Method(bootParams, kParams[i].writeGetter, kParams[i].boolean ? "(Z)Z" : "(Z)I");
    jmethodID getDevices = call.Method(bootParams, "getBootDevices", "()Ljava/util/ArrayList;");
    jclass device = call.FindClass("BootDeviceParams");
    jmethodID getWwpn = call.Method(device, "getTargetWwpn", "(Z)LWwn;");
    jmethodID getDid = call.Method(device, "getTargetDid", "(Z)I");
    jmethodID getLun = call.Method(device, "getLun", "(Z)I");
    jmethodID getLunByte = call.Method(device, "getLunByte", "(IZ)B");
    call.Method(device, "getEightByteLun", "(Z)[B");
    jmethodID getTargetId = call.Method(device, "getTargetId", "(Z)I");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, w.getByte, host, port);
    call.Need(params);
    if (!KnownType(type)) return static_cast<jint>(kStatusInvalidArgument);

    // Only the current words are written; the rest of the record stays zero.
    AnyBootRecord r;
    std::memset(&r, 0, sizeof r);
    for (size_t i = 0; i < std::size(kParams); ++i) {
      const size_t at = At(kParams[i], type);
      if (at == 0) continue;
      // The front end selects the pending adapter-boot switch with false.
      const Args pending = Args().z(i != 0);
      Group(&r, at)->Value = kParams[i].boolean ? (jnibridge::BoolA(call, params, getters[i], pending) ? 1 : 0)
                                                : jnibridge::IntA(call, params, getters[i], pending);
    }
    jobject devices = call.Object(params, getDevices);
    for (int i = 0; i < DeviceCount(type); ++i) {
      jobject d = jnibridge::ObjectAt(call, devices, get, i, device);
      jobject wwpn = jnibridge::ObjectA(call, d, getWwpn, Args().z(true));
      const HBA_WWN name = call.Wwn(wwpn, w.getByte);
      const jint did = jnibridge::IntA(call, d, getDid, Args().z(true));
      const jint lun = jnibridge::IntA(call, d, getLun, Args().z(true));
      if (type == kX86) {
        std::memcpy(r.x86.BootDevices[i].TargetWwpn, name.wwn, 8);
        r.x86.BootDevices[i].D_ID = static_cast<uint32_t>(did);
        r.x86.BootDevices[i].LUN = static_cast<uint32_t>(lun);
      } else if (type == kEfi) {
        std::memcpy(r.efi.BootDevices[i].TargetWwpn, name.wwn, 8);
        r.efi.BootDevices[i].D_ID = static_cast<uint32_t>(did);
        r.efi.BootDevices[i].LUN = static_cast<uint64_t>(static_cast<int64_t>(lun));
      } else {
        std::memcpy(r.ob.TargetWwpn, name.wwn, 8);
        r.ob.D_ID = static_cast<uint32_t>(did);
        r.ob.Lun8 = static_cast<uint32_t>(lun);
        uint8_t lunBytes[8];
        for (jint b = 0; b < 8; ++b)
          lunBytes[b] = static_cast<uint8_t>(jnibridge::ByteA(call, d, getLunByte, Args().i(b).z(true)));
        std::memcpy(&r.ob.Lun64, lunBytes, 8);
        r.ob.TargetId = static_cast<uint32_t>(jnibridge::IntA(call, d, getTargetId, Args().z(true))) & 0xFFFFu;
      }
      call.Drop(d);
      call.Drop(wwpn);
    }
    switch (type) {
      case kX86: return static_cast<jint>(RM_SetBootParamsX86(a.host, a.port, &r.x86));
      case kEfi: return static_cast<jint>(RM_SetBootParamsEFI(a.host, a.port, &r.efi));
      default: return static_cast<jint>(RM_SetBootParamsOB(a.host, a.port, &r.ob));
    }
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetBootBiosState(JNIEnv* env, jobject, jobject host, jobject port,
                                                             jboolean enable) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniSetBootBiosState()\n", [&](Call& call) -> jint {
    const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, host, port);
    return static_cast<jint>(RM_SetBootBiosState(a.host, a.port, enable == JNI_TRUE ? 1 : 0));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetNetbootParams(JNIEnv* env, jobject, jobject host, jobject port,
                                                             jint state, jstring method) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniSetNetbootParams()\n", [&](Call& call) -> jint {
    const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, host, port);
    // Switching network boot off names no boot method.
    if (state == 0) return static_cast<jint>(RM_SetNetbootParams(a.host, a.port, 0, nullptr));
    const std::string text = jnibridge::FixedText(call, method, 256);
    return static_cast<jint>(RM_SetNetbootParams(a.host, a.port, static_cast<uint32_t>(state), text.c_str()));
  });
}

}  // extern "C"
