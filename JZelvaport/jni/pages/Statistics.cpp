// The statistics page of a port: the counters of the statistics list and,
// for a port of the target-mode driver, those of its target-mode record,
// handed over in one setter call of 49 longs; and the two resets.
#include <jni.h>

#include <array>
#include <cstring>
#include <string>

#include "frame/Frame.h"
#include "frame/ListWalk.h"
#include "mgmtcore/rm_api.h"
#include "pages/StorageSupport.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;

constexpr uint32_t kTargetModeDriver = 9;

// Parameters 1-29 and 45-49: the list's counters.
constexpr std::array<uint16_t, 29> kListCounters = {
    0x401, 0x406, 0x408, 0x407, 0x409, 0x40C, 0x40D, 0x40E, 0x40F, 0x410, 0x411, 0x412, 0x413, 0x414, 0x415,
    0x40A, 0x40B, 0x404, 0x405, 0x402, 0x403, 0x418, 0x417, 0x419, 0x420, 0x416, 0x421, 0x422, 0x423};
constexpr std::array<uint16_t, 5> kPhyCounters = {0x424, 0x425, 0x426, 0x427, 0x428};

// Parameters 30-44 from the target-mode record; all 0 when it is not read.
std::array<uint64_t, 15> TargetMode(const ComstarPortStatistics& r) {
  uint64_t writes = 0, reads = 0;
  for (int i = 0; i < 16; ++i) writes += r.WriteCommands[i], reads += r.ReadCommands[i];
  return {writes,
          reads,
          r.BytesWritten >> 10,
          r.BytesRead >> 10,
          writes + reads + r.OtherCommands,
          r.NoReceiveBuffer,
          r.QueueDepthOverflows,
          r.Dropped,
          r.Aborted,
          r.Outstanding,
          r.StatusErrors,
          r.QueueFullErrors,
          r.SenseErrors,
          r.ResidualOver,
          r.ResidualUnder};
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetPortStatistics(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                              jobject holder, jboolean thread) {
  return jnibridge::Run(env, thread, " JNI: Java_MgmtcoreJni_JniGetPortStatistics()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass statistics = call.FindClass("HbaPortStatistics");
    call.Method(statistics, "<init>", "()V");
    jmethodID setter = call.Method(statistics, "SetHbaPortStatistics", ("(" + std::string(49, 'J') + ")V").c_str());
    const auto [host, port] = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    call.Need(holder);

    std::vector<uint8_t> buffer = jnibridge::ListBuffer(512);
    uint32_t size = static_cast<uint32_t>(buffer.size());
    if (const uint32_t status =
            RM_GetPortStatistics(host, port, reinterpret_cast<RM_AttributeList*>(buffer.data()), &size);
        status != 0)
      return static_cast<jint>(status);
    const jnibridge::AttributeList list(buffer.data(), buffer.size(), size);

    Args args;
    for (uint16_t id : kListCounters) args.j(list.u64(id).value_or(0));
    ComstarPortStatistics record;
    std::memset(&record, 0, sizeof record);
    uint32_t driverType = 0;
    // A failing driver-type read is no error: the target-mode counters stay 0.
    if (RM_GetDriverType(host, port, &driverType) == 0 && driverType == kTargetModeDriver) {
      if (const uint32_t status = RM_GetComstarPortStatistics(host, port, &record); status != 0)
        return static_cast<jint>(status);
      for (uint64_t v : TargetMode(record)) args.j(v);
    } else {
      for (int i = 0; i < 15; ++i) args.j(0);
    }
    for (uint16_t id : kPhyCounters) args.j(list.u64(id).value_or(0));
    call.Void(holder, setter, args);
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniResetPortStatistics(JNIEnv* env, jobject, jobject hostArg,
                                                                jobject portArg) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniResetPortStatistics()\n", [&](Call& call) {
    const auto [host, port] = jnibridge::LookUpAndReadAddresses(call, hostArg, portArg);
    return static_cast<jint>(RM_ResetPortStatistics(host, port));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniClear10GBaseTCounters(JNIEnv* env, jobject, jobject hostArg,
                                                                  jobject portArg) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_Jni_Clear10GBaseTCounter\n", [&](Call& call) {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass genericInt = call.FindClass("GenericInt");
    call.Method(genericInt, "getValue", "()I");
    // An exception while the bytes are read stops the method before the
    // library is called (each read is checked).
    const auto [host, port] = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    return static_cast<jint>(RM_Clear10GBaseTCounter(host, port));
  });
}

}  // extern "C"
