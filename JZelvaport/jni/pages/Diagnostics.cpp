// The diagnostic tests of a port: start by type (the variant by the
// adapter's diagnostic level), poll, cancel; the D_Port test in phases; the
// cable NVP of a 10GBASE-T port. The library runs the tests; the bridge
// passes the handle it gives to the Java test object and keeps nothing.
#include <jni.h>

#include <algorithm>
#include <cstring>

#include "frame/Frame.h"
#include "frame/ListWalk.h"
#include "mgmtcore/rm_api.h"
#include "pages/StorageSupport.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;
using jnibridge::Trace;

enum TestType : int32_t {
  kPost = 1,
  kLoopback = 2,
  kPciLoopback = 3,
  kEcho = 4,
  kLoopbackDma = 8,
  kLoopbackMac = 9,
  kLoopbackPhy = 10,
  kLoopbackExternal = 11,
  kMdio = 12,
  kTdr = 13,
};

// Loopback types of the third variant.
constexpr uint32_t kLoopExternal = 0, kLoopInternal = 1, kLoopDma = 2, kLoopMac = 3, kLoopPhy = 4;

// Port states (HBA API numbering) on which a plug loopback or an echo
// cannot run: unknown, offline, link down, error.
bool LinkUnusable(uint32_t state) { return state == 1 || state == 3 || state == 6 || state == 7; }

constexpr uint16_t kDiagLevelId = 0x220;
constexpr uint16_t kPortStateId = 0x306;
constexpr size_t kPatternRoom = 16;  // 15 characters and the NUL
constexpr int kPhases = 32;

struct Test {
  int32_t type;
  uint32_t cycles;
  uint8_t errorAction;
  uint8_t internal;
  uint8_t infinite;
  char pattern[kPatternRoom] = {};
  // No pattern: the library is given none.
  const char* Pattern() const { return pattern[0] != '\0' ? pattern : nullptr; }
};

// The value of one attribute of a list the bridge reads first.
std::optional<uint32_t> ListValue(RM_STATUS (*op)(RM_HostAddr, HBA_WWN, RM_AttributeList*, uint32_t*),
                                  RM_HostAddr host, HBA_WWN port, size_t bytes, uint16_t id, uint32_t* status) {
  std::vector<uint8_t> buffer = jnibridge::ListBuffer(bytes);
  uint32_t size = static_cast<uint32_t>(buffer.size());
  *status = op(host, port, reinterpret_cast<RM_AttributeList*>(buffer.data()), &size);
  if (*status != 0) return std::nullopt;
  return jnibridge::AttributeList(buffer.data(), buffer.size(), size).u32(id);
}

uint32_t LoopbackV3(RM_HostAddr host, HBA_WWN port, uint32_t loopType, const Test& t, uint32_t* handle) {
  return RM_DiagLoopBackTestV3(host, port, loopType, t.cycles, t.errorAction, handle, t.infinite, t.Pattern());
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniRunDiagTest(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                        jobject test) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniRunDiagTest()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass diag = call.FindClass("DiagnosticTest");
    jmethodID getTestType = call.Method(diag, "getTestType", "()I");
    jmethodID getInternal = call.Method(diag, "getInternalLoopbackFlag", "()B");
    jmethodID getEchoTarget = call.Method(diag, "getEchoTarget", "()LWwn;");
    jmethodID isInfinite = call.Method(diag, "isInfinite", "()Z");
    jmethodID getPattern = call.Method(diag, "getTestPattern", "()Ljava/lang/String;");
    jmethodID getCycles = call.Method(diag, "getTestCycles", "()I");
    jmethodID getErrorAction = call.Method(diag, "getErrorAction", "()B");
    jmethodID setTestHandle = call.Method(diag, "setTestHandle", "(I)V");
    const auto [host, port] = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);

    Test t;
    t.type = call.Int(test, getTestType);
    t.cycles = static_cast<uint32_t>(call.Int(test, getCycles));
    t.errorAction = static_cast<uint8_t>(call.Byte(test, getErrorAction));
    t.internal = static_cast<uint8_t>(call.Byte(test, getInternal));
    {
      call.Need(test, getPattern);
      auto pattern = static_cast<jstring>(call.env()->CallObjectMethod(test, getPattern));
      call.Check();
      // A null pattern is none (no characters to copy from); a longer one
      // is cut to the room.
      jnibridge::Utf8Chars chars(call, pattern);
      const std::string_view text = chars.view();
      if (!text.empty()) std::memcpy(t.pattern, text.data(), std::min(text.size(), kPatternRoom - 1));
    }
    t.infinite = call.Bool(test, isInfinite) ? 1 : 0;

    uint32_t status = 0;
    const uint32_t level = ListValue(RM_GetHBAAttributes, host, port, 4096, kDiagLevelId, &status).value_or(0);
    if (status != 0) return static_cast<jint>(status);
    if (t.type == kEcho || (t.type == kLoopback && t.internal == 0)) {
      const auto state = ListValue(RM_GetPortAttributes, host, port, 2048, kPortStateId, &status);
      if (status != 0) return static_cast<jint>(status);
      if (!state) return static_cast<jint>(kStatusJniAttributeNotFound);
      if (LinkUnusable(*state)) return static_cast<jint>(kStatusLinkUnavailable);
    }

    uint32_t handle = 0;
    switch (t.type) {
      case kPost:
        status = RM_DiagRunPOST(host, port, &handle);
        Trace(" \t\tRM_DIAG_POST\n");
        break;
      case kLoopback:
        if (level < 2)
          status = RM_DiagLoopBackTest(host, port, t.internal, t.cycles, t.errorAction, &handle);
        else if (level < 4)
          status = RM_DiagLoopBackTestV2(host, port, t.internal, t.cycles, t.errorAction, &handle, t.infinite,
                                         t.Pattern());
        else
          status = LoopbackV3(host, port, t.internal != 0 ? kLoopInternal : kLoopExternal, t, &handle);
        Trace(" \t\tRM_DIAG_LOOPBACK\n");
        break;
      case kPciLoopback:
        status = level < 2 ? RM_DiagPciLoopBackTest(host, port, t.cycles, t.errorAction, &handle)
                           : RM_DiagPciLoopBackTestV2(host, port, t.cycles, t.errorAction, &handle, t.infinite,
                                                      t.Pattern());
        Trace(" \t\tRM_DIAG_PCILOOPBACK\n");
        break;
      case kEcho: {
        jobject target = call.Object(test, getEchoTarget);
        const HBA_WWN to = call.Wwn(target, getWwnByte);
        status = level < 2 ? RM_DiagEchoTest(host, port, to, t.cycles, t.errorAction, &handle)
                           : RM_DiagEchoTestV2(host, port, to, t.cycles, t.errorAction, &handle, t.infinite,
                                               t.Pattern());
        Trace(" \t\tRM_DIAG_ECHO\n");
        break;
      }
      case kLoopbackDma:
      case kLoopbackMac:
      case kLoopbackPhy:
      case kLoopbackExternal: {
        const uint32_t loopType = t.type == kLoopbackDma   ? kLoopDma
                                  : t.type == kLoopbackMac ? kLoopMac
                                  : t.type == kLoopbackPhy ? kLoopPhy
                                                           : kLoopExternal;
        status = LoopbackV3(host, port, loopType, t, &handle);
        Trace(" \t\tRM_DIAG_LOOPBACK\n");
        break;
      }
      case kMdio:
        status = RM_DiagMDIOSelfTest(host, port, &handle);
        Trace(" \t\tRM_DIAG_MDIO\n");
        break;
      case kTdr: {
        uint32_t scratch = 0;
        status = RM_DiagRunTDR(host, port, &handle, &scratch);
        Trace(" \t\tRM_DIAG_TDR\n");
        break;
      }
      default:
        // Types 5-7 and unknown types start nothing: the object gets handle 0.
        break;
    }
    if (status != 0) {
      Trace(" JNI: Java_MgmtcoreJni_JniRunDiagTest()returning with error: %d\n", static_cast<int>(status));
      return static_cast<jint>(status);
    }
    call.Void(test, setTestHandle, Args().i(static_cast<int32_t>(handle)));
    Trace(" JNI: Java_MgmtcoreJni_JniRunDiagTest()DONE\n");
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetDiagTestStatus(JNIEnv* env, jobject, jobject hostArg,
                                                              jobject portArg, jobject test) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetDiagTestStatus()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass diag = call.FindClass("DiagnosticTest");
    jmethodID getTestHandle = call.Method(diag, "getTestHandle", "()I");
    jmethodID setStatus = call.Method(diag, "setStatus", "(IIIIIIII)V");
    jmethodID setTdrStatus = call.Method(diag, "setTDRStatus", "(IBBBBIIII)V");
    jmethodID getTestType = call.Method(diag, "getTestType", "()I");
    const auto [host, port] = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    const auto handle = static_cast<uint32_t>(call.Int(test, getTestHandle));
    const int32_t type = call.Int(test, getTestType);

    RM_DiagResults r;
    std::memset(&r, 0, sizeof r);
    const uint32_t status = RM_DiagGetResults(host, port, handle, &r);
    const auto w = [](uint32_t v) { return static_cast<int32_t>(v); };
    if (type != kTdr && (status == 0 || status == kStatusTestInProgress)) {
      call.Void(test, setStatus,
                Args().i(w(r.State)).i(w(r.TimeToExecute)).i(w(r.DiagStatus)).i(w(r.CompletedCycles))
                    .i(w(r.Cycle)).i(w(r.AdditionalErrorInfo)).i(w(r.TransmitErrors)).i(w(r.ReceiveErrors)));
    } else if (type == kTdr && status == 0) {
      // Word 6 holds the pair states, words 7-10 the pair lengths.
      uint8_t pairs[4];
      std::memcpy(pairs, &r.AdditionalErrorInfo, 4);
      call.Void(test, setTdrStatus,
                Args().i(w(r.State)).b(pairs[0]).b(pairs[1]).b(pairs[2]).b(pairs[3]).i(w(r.Cycle))
                    .i(w(r.TransmitErrors)).i(w(r.ReceiveErrors)).i(w(r.DataMiscompares)));
    }
    return static_cast<jint>(status);
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniCancelDiagTest(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                           jobject test) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniCancelDiagTest()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass diag = call.FindClass("DiagnosticTest");
    jmethodID getTestHandle = call.Method(diag, "getTestHandle", "()I");
    const auto [host, port] = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    const auto handle = static_cast<uint32_t>(call.Int(test, getTestHandle));
    // The front end learns the outcome from the next poll.
    (void)RM_DiagCancelDiagnostic(host, port, handle);
    Trace(" \t\tJava_MgmtcoreJni_JniCancelDiagTest() done\n");
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniRunDPortTest(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                         jobject test) {
  return jnibridge::Run(env, JNI_FALSE, "JNI: Java_MgmtcoreJni_JniRunDPortTest()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass dport = call.FindClass("DPortTest");
    jmethodID setTestHandle = call.Method(dport, "setTestHandle", "(I)V");
    const auto [host, port] = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    call.Need(test);
    Trace("JNI: Java_MgmtcoreJni_JniRunDPortTest() invoking RM_DiagDPortTest()\n");
    uint32_t handle = 0;
    if (const uint32_t status = RM_DiagDPortTest(host, port, 0, &handle); status != 0) {
      Trace("JNI: Java_MgmtcoreJni_JniRunDPortTest()::RM_DiagDPortTest() returning with error: %d\n",
            static_cast<int>(status));
      return static_cast<jint>(status);
    }
    call.Void(test, setTestHandle, Args().i(static_cast<int32_t>(handle)));
    Trace("JNI: Java_MgmtcoreJni_JniRunDPortTest() done\n");
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetDPortTestStatus(JNIEnv* env, jobject, jobject hostArg,
                                                               jobject portArg, jobject test) {
  return jnibridge::Run(env, JNI_FALSE, "JNI: Java_MgmtcoreJni_JniGetDPortStatus()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass dport = call.FindClass("DPortTest");
    jclass phaseClass = call.FindClass("DPortPhase");
    jmethodID getTestHandle = call.Method(dport, "getTestHandle", "()I");
    jmethodID update = call.Method(dport, "update", "(IIIIII)V");
    jmethodID setTestPhases = call.Method(dport, "setTestPhases", "([LDPortPhase;)V");
    jmethodID phaseCtor = call.Method(phaseClass, "<init>", "(IIIII)V");
    const auto [host, port] = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    const auto handle = static_cast<uint32_t>(call.Int(test, getTestHandle));
    Trace("JNI: Java_MgmtcoreJni_JniGetDPortStatus() invoking RM_DiagGetResultsDPort()\n");
    jobjectArray phases = call.env()->NewObjectArray(kPhases, phaseClass, nullptr);
    if (phases == nullptr) {
      call.env()->ExceptionClear();
      jnibridge::Throw(kStatusJniObjectAlloc);
    }
    RM_DiagResultsDPort r;
    std::memset(&r, 0, sizeof r);
    const uint32_t status = RM_DiagGetResultsDPort(host, port, handle, &r);
    const auto s = static_cast<int32_t>(status);
    if (status != 0 && status != kStatusTestInProgress) {
      call.Void(test, update, Args().i(s).i(1).i(-1).i(-1).i(-1).i(-1));
      return 0;
    }
    for (int i = 0; i < kPhases; ++i) {
      const RM_DPortStage& e = r.Stages[i];
      const int32_t result = static_cast<int32_t>(e.FirstWord & 0xFF);
      const int32_t phase = static_cast<int32_t>((e.FirstWord >> 8) & 0xFF);
      const bool errorSets = (e.FirstWord & RM_DPORT_STAGE_THIRD_VALID) != 0;
      Args args;
      args.i(phase).i(result);
      if (errorSets)
        args.i(-1).i(static_cast<int32_t>(e.SecondWord)).i(static_cast<int32_t>(e.ThirdWord));
      else
        args.i(static_cast<int32_t>(e.SecondWord)).i(-1).i(-1);
      jobject entry = call.New(phaseClass, phaseCtor, args);
      call.env()->SetObjectArrayElement(phases, i, entry);
      call.Check();
      call.Drop(entry);
    }
    call.Void(test, setTestPhases, Args().obj(phases));
    const uint32_t state = r.Words[1];
    const uint32_t finalStatus = r.Words[5];
    int32_t result;
    if (status == kStatusTestInProgress)
      result = r.Result;
    else if (state == 4 || state == 5)
      result = static_cast<int32_t>(state);
    else
      result = finalStatus == 0 ? 0 : 1;
    call.Void(test, update,
              Args().i(s).i(result).i(r.FrameSize).i(r.BuffersRequired).i(static_cast<int32_t>(r.RoundTripLatency))
                  .i(static_cast<int32_t>(r.LinkDistance)));
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniCancelDPortTest(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                            jobject test) {
  return jnibridge::Run(env, JNI_FALSE, "JNI: Java_MgmtcoreJni_JniCancelDPortTest()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass dport = call.FindClass("DPortTest");
    jmethodID getTestHandle = call.Method(dport, "getTestHandle", "()I");
    const auto [host, port] = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    const auto handle = static_cast<uint32_t>(call.Int(test, getTestHandle));
    const uint32_t status = RM_DiagCancelDiagnostic(host, port, handle);
    Trace("Java_MgmtcoreJni_JniCancelDPortTest() done\n");
    return static_cast<jint>(status);
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniDiagSetNvp(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                       jobject nvp) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass genericInt = call.FindClass("GenericInt");
    jmethodID getValue = call.Method(genericInt, "getValue", "()I");
    const auto [host, port] = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    const auto value = static_cast<uint32_t>(call.Int(nvp, getValue));
    return static_cast<jint>(RM_DiagSetNVP(host, port, value));
  });
}

}  // extern "C"
