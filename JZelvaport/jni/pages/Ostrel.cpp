// The older FCoE bridge chip of a port: its version and DCB values, its
// additional DCB data, ETS priority groups and FIP settings, read into the
// front end's objects and written back from them. Every getter is checked
// before the record it fills reaches the library.
#include <jni.h>

#include <cstring>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"
#include "pages/Converged.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;

// Bounds only the Count field of a write. The bitmap and bandwidth arrays are still filled for all
// eight indexes.
constexpr uint32_t kEtsGroupCount = 3;
constexpr uint8_t kFipModeOn = 1;

// Keeps the bits and changes only the sign reading, as Java has no unsigned int: 0xFFFFFFFF
// arrives there as -1.
int32_t I(uint32_t v) { return static_cast<int32_t>(v); }

// The reads share one shape: the lookups (Wwn, then the holder and its
// setter), the checked addresses, a zeroed record (version 1 where it has
// one), the library's read and, on success, the one setter call.
template <class Record, class Fill>
jint ChipRead(JNIEnv* env, jboolean thread, const char* trace, jobject host, jobject port, jobject info,
              const char* holder, const char* setterName, const char* signature,
              RM_STATUS (*read)(RM_HostAddr, HBA_WWN, void*), Fill&& fill) {
  return jnibridge::Run(env, thread, trace, [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass cls = call.FindClass(holder);
    jmethodID setter = call.Method(cls, setterName, signature);
    // The host is read before the port, because the braced initialiser in ReadAddresses runs left
    // to right.
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
    // Checked ahead of the library read, so a null target ends the call before the chip is asked
    // for anything.
    call.Need(info);
    auto r = jnibridge::HeapRecord<Record>(kStatusError);
    // Decided at compile time for each Record: a type without a Version member drops the
    // assignment and still compiles. It has to come before the read, which is handed the record
    // with this value in it.
    if constexpr (requires { r->Version; }) r->Version = 1;
    // The read function takes a void pointer, so the compiler cannot tell whether Record is the
    // type that function fills. Each caller must pair the two by hand. A non-zero status goes back
    // to Java unchanged and info is left as it was.
    if (const uint32_t status = read(a.host, a.port, r.get()); status != 0) return I(status);
    Args args;
    fill(call, *r, args);
    // JNI takes the argument array on trust and interprets it by the signature string. The fill
    // callback must therefore append exactly as many values as the signature names, in the same
    // order and of the same kinds.
    call.Void(info, setter, args);
    return 0;
  });
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetOstrelParams(JNIEnv* env, jobject, jobject host, jobject port,
                                                            jobject info, jboolean thread) {
  return ChipRead<RM_OstrelParams>(
      env, thread, " JNI: Java_MgmtcoreJni_JniGetOstrelParams()\n", host, port, info, "CeeInfo", "SetCeeInfo",
      "(IIICIIIIIIIII)V", &RM_GetOstrelParams, [](Call&, const RM_OstrelParams& r, Args& args) {
        // The version elements are not passed in index order: 3, 2 and 0 go as ints, then 1 as the
        // char that the C in the signature stands for. An FwVersion of {5, 'a', 2, 1} reaches the
        // setter as 1, 2, 5, 'a'.
        args.i(r.FwVersion[3]).i(r.FwVersion[2]).i(r.FwVersion[0]).c(r.FwVersion[1]).i(I(r.DcxPresent));
        args.i(I(r.CurrentPauseType)).i(I(r.ConfigPauseType)).i(I(r.CurrentPriority)).i(I(r.ConfigPriority));
        args.i(I(r.CurrentFcoeCos)).i(I(r.ConfigFcoeCos)).i(I(r.CurrentUifPortType)).i(I(r.ConfigUifPortType));
      });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetOstrelAddnlParams(JNIEnv* env, jobject, jobject host, jobject port,
                                                                 jobject info, jboolean thread) {
  return ChipRead<RM_CeeAddlParams>(env, thread, nullptr, host, port, info, "CeeAddnlInfo", "SetAddnlCeeInfo", "(III)V",
                                    &RM_CEE_GetAddlParams, [](Call&, const RM_CeeAddlParams& r, Args& args) {
                                      // Version is taken from the record after the read, so Java
                                      // sees what the library left there, or the 1 set beforehand
                                      // if the library did not touch it.
                                      args.i(I(r.Version)).i(r.PfcFlag).i(I(r.DcbxMode));
                                    });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetEtsPgParams(JNIEnv* env, jobject, jobject host, jobject port,
                                                           jobject info, jboolean thread) {
  return ChipRead<RM_EtsPgInfo>(
      env, thread, nullptr, host, port, info, "FcoePgGetInfo", "SetFcoePgGetInfo", "(IIII[B[B[B[B[B[B[B)V",
      &RM_GetEtsPgInfo, [](Call& call, const RM_EtsPgInfo& r, Args& args) {
        args.i(I(r.MaxGroups)).i(I(r.DcbxSync)).i(I(r.Current.Count)).i(I(r.Configured.Count));
        // The list order is the order of the setter's seven array parameters. They all have the
        // same type, so a swap here would go unnoticed by both the compiler and JNI. Eight bytes
        // are copied for each array whatever the two counts say.
        for (const uint8_t* bytes : {r.MaxBandwidth, r.Type, r.Update, r.Current.Bitmap, r.Current.Bandwidth,
                                     r.Configured.Bitmap, r.Configured.Bandwidth})
          args.obj(call.Bytes(bytes, 8));
      });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetFcoeFipsParams(JNIEnv* env, jobject, jobject host, jobject port,
                                                              jobject info, jboolean thread) {
  return ChipRead<RM_FcoeFipParams>(
      env, thread, nullptr, host, port, info, "FcoeFipInfo", "SetFcoeFipInfo", "(IIIBBB[B[B)V", &RM_GetFcoeFipParams,
      [](Call& call, const RM_FcoeFipParams& r, Args& args) {
        static const uint8_t kZero[8] = {};
        // FipMode selects which arm of Mode holds the answer. Any value other than kFipModeOn is
        // read as Off.
        const bool on = r.FipMode == kFipModeOn;
        // With the mode off there are no names to show, yet the setter still receives two real
        // arrays of eight zero bytes rather than nulls.
        jbyteArray fabric = call.Bytes(on ? r.Mode.On.FabricName : kZero, 8);
        jbyteArray sw = call.Bytes(on ? r.Mode.On.SwitchName : kZero, 8);
        // The VLAN ID has a different home in each mode. With FipMode 1 and r.VlanId 100 the
        // setter gets 0 for FcMap and 100; in any other mode both numbers come from Mode.Off.
        args.i(I(r.Version)).i(on ? 0 : I(r.Mode.Off.FcMap)).i(on ? r.VlanId : r.Mode.Off.VlanId);
        args.b(on ? r.SupportedAddrMode : 0).b(on ? r.PreferredAddrMode : 0).b(r.FipMode).obj(fabric).obj(sw);
      });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetOstrelParam(JNIEnv* env, jobject, jobject host, jobject port, jint id,
                                                           jint value) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniSetOstrelParam\n", [&](Call& call) -> jint {
    const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, host, port);
    // Neither number is checked here, so the library's status is the only verdict on them. The
    // casts keep the bits: a value of -1 is passed as 0xFFFFFFFF.
    return I(RM_SetOstrelParam(a.host, a.port, static_cast<uint32_t>(id), static_cast<uint32_t>(value)));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetEtsPgParams(JNIEnv* env, jobject, jobject host, jobject port,
                                                           jobject info) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniSetEtsPgParam\n", [&](Call& call) -> jint {
    jclass pg = call.FindClass("FcoePgInfo");
    jmethodID getBitmap = call.Method(pg, "getPgBitMap", "(I)B");
    jmethodID getBandwidth = call.Method(pg, "getPgBandwidth", "(I)B");
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    auto set = jnibridge::HeapRecord<RM_EtsPgSet>(kStatusError);
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
    call.Need(info, getBitmap);
    // Every index is read, including those from 3 up that lie beyond the Count sent, so both Java
    // getters must accept 0 to 7.
    for (jint g = 0; g < 8; ++g) {
      set->Bitmap[g] = static_cast<uint8_t>(call.env()->CallByteMethod(info, getBitmap, g));
      // These getters are called straight through the JNI environment, and JNI forbids further
      // Java calls while an exception is pending. The check therefore follows each call, not the
      // loop, and a failure leaves the chip's settings unwritten.
      call.Check();
      set->Bandwidth[g] = static_cast<uint8_t>(call.env()->CallByteMethod(info, getBandwidth, g));
      call.Check();
    }
    // The only count the library takes, whatever the object holds.
    set->Count = kEtsGroupCount;
    return I(RM_SetEtsPgInfo(a.host, a.port, set.get()));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetFcoeFipsParams(JNIEnv* env, jobject, jobject host, jobject port,
                                                              jobject info) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    jclass fip = call.FindClass("FcoeFipInfo");
    jmethodID getMode = call.Method(fip, "getFipMode", "()B");
    jmethodID getSupported = call.Method(fip, "getSupportedAddrMode", "()B");
    jmethodID getPreferred = call.Method(fip, "getPreferredAddrMode", "()B");
    jmethodID getSwitch = call.Method(fip, "getSwitchNameByte", "(I)B");
    jmethodID getFabric = call.Method(fip, "getFabricNameByte", "(I)B");
    jmethodID getFcMap = call.Method(fip, "getFcMap", "()I");
    jmethodID getVersion = call.Method(fip, "getVersion", "()I");
    jmethodID getVlan = call.Method(fip, "getVlanId", "()I");
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
    call.Need(info);
    auto r = jnibridge::HeapRecord<RM_FcoeFipParams>(kStatusError);
    // Unlike the reads, which start from version 1, the write sends the version the Java object
    // carries.
    r->Version = static_cast<uint32_t>(call.Int(info, getVersion));
    // Must be read before the other settings, since it decides which of them are fetched and which
    // arm of Mode they are stored in.
    r->FipMode = static_cast<uint8_t>(call.Byte(info, getMode));
    if (r->FipMode == kFipModeOn) {
      r->VlanId = static_cast<uint16_t>(call.Int(info, getVlan));
      r->SupportedAddrMode = static_cast<uint8_t>(call.Byte(info, getSupported));
      r->PreferredAddrMode = static_cast<uint8_t>(call.Byte(info, getPreferred));
      for (jint i = 0; i < 8; ++i) {
        r->Mode.On.FabricName[i] = static_cast<uint8_t>(call.env()->CallByteMethod(info, getFabric, i));
        call.Check();
        r->Mode.On.SwitchName[i] = static_cast<uint8_t>(call.env()->CallByteMethod(info, getSwitch, i));
        call.Check();
      }
    } else {
      // The address modes and both names are not asked for in this mode. Their fields outside this
      // arm keep the zeros of the fresh record.
      r->Mode.Off.FcMap = static_cast<uint32_t>(call.Int(info, getFcMap));
      r->Mode.Off.VlanId = static_cast<uint16_t>(call.Int(info, getVlan));
    }
    return I(RM_SetFcoeFipParams(a.host, a.port, r.get()));
  });
}

}  // extern "C"
