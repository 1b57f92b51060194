// The WWN management page: the names of a port in their kinds with the
// flags that explain them, in one setter call, and changing the names.
#include <jni.h>

#include <optional>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "pages/StorageSupport.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;

enum WwnKind : jint { kNonVolatile = 1, kFactoryDefault = 2, kCurrent = 3, kConfigured = 4, kAllKinds = 99 };
constexpr uint32_t kVolatileSupported = 0x8;

// WWN status words.
enum : uint32_t {
  kCurrentVolatile = 3,
  kVolatileReboot = 5,
  kNonVolatileReboot = 6,
  kVolatileReset = 7,
  kNonVolatileReset = 8,
  kNoSuchNames = 9,
};

struct Pair {
  jobject port, node;
};

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniReadWWN(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                    jobject info, jint kind, jboolean thread) {
  return jnibridge::Run(env, thread, " JNI: Java_MgmtcoreJni_JniReadWWN()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID ctor = call.Method(wwn, "<init>", "()V");
    jmethodID setWwn = call.Method(wwn, "setWwn", "([B)V");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    jclass infoClass = call.FindClass("WWNMgmtInfo");
    call.Method(infoClass, "<init>", "()V");
    jmethodID setter = call.Method(infoClass, "setWWNMgmtReadInfo",
                                   "(LWwn;LWwn;LWwn;LWwn;LWwn;LWwn;LWwn;LWwn;LWwn;LWwn;ZZZZZZI)V");
    static const uint8_t kZero[8] = {};
    jbyteArray bytes = call.Bytes(kZero, 8);
    call.Need(info);

    auto holder = [&](const HBA_WWN& name) {
      jobject object = call.New(wwn, ctor);
      call.Fill(bytes, name.wwn, 8);
      call.Void(object, setWwn, Args().obj(bytes));
      return object;
    };
    uint32_t word = 0;
    // One kind's names as a pair of holders; a failing read ends the method.
    auto read = [&](uint32_t which) {
      HBA_WWN wwpn{}, wwnn{};
      if (const uint32_t status = RM_ReadWWN(a.host, a.port, which, &wwpn, &wwnn, &word); status != 0)
        jnibridge::Throw(status);
      jobject port = holder(wwpn);
      return Pair{port, holder(wwnn)};
    };
    const bool all = kind == kAllKinds;
    bool runningVolatile = false, volatileSupported = false, pending = false, pendingVolatile = false,
         reboot = false, reset = false;
    std::optional<Pair> current, configured, nonVolatile, factory;
    uint32_t result = 0;
    if (all || kind == kCurrent) {
      current = read(kCurrent);
      if (word == kCurrentVolatile) runningVolatile = volatileSupported = true;
    }
    uint32_t capability = 1;
    result = RM_GetWWNCapability(a.host, a.port, &capability);
    if ((capability & kVolatileSupported) != 0) volatileSupported = true;
    if (all || kind == kConfigured) {
      configured = read(kConfigured);
      result = 0;
      switch (word) {
        case kVolatileReboot: pending = pendingVolatile = reboot = true; reset = false; break;
        case kNonVolatileReboot: pending = reboot = true; reset = false; break;
        case kVolatileReset: pending = pendingVolatile = reset = true; reboot = false; break;
        case kNonVolatileReset: pending = reset = true; reboot = false; break;
        case kNoSuchNames: pending = reboot = reset = false; break;
        default: break;
      }
    }
    if (all || kind == kNonVolatile) {
      nonVolatile = read(kNonVolatile);
      result = 0;
    }
    if (all || kind == kFactoryDefault) {
      factory = read(kFactoryDefault);
      result = 0;
    }
    Pair pairs[5];
    if (all) {
      pairs[0] = *current, pairs[1] = *configured, pairs[2] = *nonVolatile, pairs[3] = *current, pairs[4] = *factory;
    } else {
      const std::optional<Pair>& only = kind == kCurrent      ? current
                                        : kind == kConfigured ? configured
                                        : kind == kNonVolatile ? nonVolatile
                                                              : factory;
      if (!only) return static_cast<jint>(kStatusWwnMgmtNotSupported);
      for (Pair& p : pairs) p = *only;
    }
    Args args;
    for (const Pair& p : pairs) args.obj(p.port).obj(p.node);
    args.z(runningVolatile).z(pending).z(pendingVolatile).z(reboot).z(reset).z(volatileSupported);
    args.i(static_cast<int32_t>(word));
    call.Void(info, setter, args);
    return static_cast<jint>(result);
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniChangeWWN(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                      jobject wwpnArg, jobject wwnnArg, jobject info, jint kind,
                                                      jboolean thread) {
  return jnibridge::Run(env, thread, " JNI: Java_MgmtcoreJni_JniChangeWWN()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    call.Method(wwn, "<init>", "()V");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    const HBA_WWN wwpn = call.Wwn(wwpnArg, getWwnByte);
    const HBA_WWN wwnn = call.Wwn(wwnnArg, getWwnByte);
    jclass infoClass = call.FindClass("WWNMgmtInfo");
    call.Method(infoClass, "<init>", "()V");
    jmethodID setter = call.Method(infoClass, "setWWNMgmtChangeInfo", "(I)V");
    call.Need(info);
    uint32_t word = 0;
    const uint32_t status = RM_ChangeWWN(a.host, a.port, wwpn, wwnn, static_cast<uint32_t>(kind), &word);
    // The status word tells the front end what the change needs, also on failure.
    call.Void(info, setter, Args().i(static_cast<int32_t>(word)));
    return static_cast<jint>(status);
  });
}

}  // extern "C"
