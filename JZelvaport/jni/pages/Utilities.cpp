// Small services of the library for the front end: a port's feature values,
// the interface library's version, address texts, a sleep, the SAN report
// and its progress, and an event about a port in the event log.
#include <jni.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "pages/StorageSupport.h"
#include "plat/clock.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;

constexpr uint32_t kListRoom = 512;
constexpr uint32_t kPortEventId = 0xC0000A07u;
constexpr uint16_t kEventTypeError = 1;

struct FeatureHolder {
  jnibridge::Addresses a;
  jmethodID setter;
};

// The lookups and reads both feature methods share, in their order.
FeatureHolder FeatureLookups(Call& call, jobject host, jobject port, const char* setter, const char* signature) {
  jclass wwn = call.FindClass("Wwn");
  call.Method(wwn, "<init>", "()V");
  jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
  const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
  jclass feature = call.FindClass("HbaFeature");
  call.Method(feature, "<init>", "()V");
  return {a, call.Method(feature, setter, signature)};
}

std::string UpperWwn(const HBA_WWN& w) {
  char text[24];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", w.wwn[0], w.wwn[1], w.wwn[2],
                w.wwn[3], w.wwn[4], w.wwn[5], w.wwn[6], w.wwn[7]);
  std::string s = text;
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The fifth text of a port event: whether secure firmware is off, for an
// adapter of the generation that knows it.
std::string SecureFirmwareText(const jnibridge::Addresses& a) {
  uint32_t value = 0;
  if (RM_GetHBAFeature(a.host, a.port, kFeatureKorsitFc, &value) != 0 &&
      RM_GetHBAFeature(a.host, a.port, kFeatureKorsitCna, &value) != 0)
    return "";
  value = 0;
  if (RM_GetHBAFeature(a.host, a.port, kFeatureSecureFw, &value) == 0 && value == 1)
    return "Secure Firmware is disabled.";
  return "";
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetHbaFeature(JNIEnv* env, jobject, jobject host, jobject port,
                                                          jobject holder, jint tag) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetHbaFeature()\n", [&](Call& call) -> jint {
    const FeatureHolder f = FeatureLookups(call, host, port, "setHbaFeature", "(I)V");
    call.Need(holder);
    jnibridge::Trace(" JNI: tag=%d\n", tag);
    uint32_t value = 0;
    if (const uint32_t status = RM_GetHBAFeature(f.a.host, f.a.port, static_cast<uint32_t>(tag), &value);
        status != 0) {
      jnibridge::Trace(" JNI: RM_GetHBAFeature: status=%d()\n", static_cast<int>(status));
      return static_cast<jint>(status);
    }
    jnibridge::Trace(" JNI: tag=%d, featureValue=%d\n", tag, static_cast<int>(value));
    call.Void(holder, f.setter, Args().i(static_cast<int32_t>(value)));
    jnibridge::Trace(" JNI: Java_MgmtcoreJni_JniGetHbaFeature(): SUCCESS\n");
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetHbaFeatureList(JNIEnv* env, jobject, jobject host, jobject port,
                                                              jobject holder) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetHbaFeatureList()\n", [&](Call& call) -> jint {
    const FeatureHolder f = FeatureLookups(call, host, port, "setHbaFeatureList", "([I)V");
    call.Need(holder);
    uint8_t features[kListRoom] = {};
    if (const uint32_t status = RM_GetHBAFeatureList(f.a.host, f.a.port, kListRoom, features);
        status != 0) {
      jnibridge::Trace(" JNI: RM_GetHBAFeatureList: status=%d()\n", static_cast<int>(status));
      return static_cast<jint>(status);
    }
    uint32_t values[kListRoom];
    for (uint32_t i = 0; i < kListRoom; ++i) {
      values[i] = features[i];
      jnibridge::Trace(" JNI: pFeatureBuf[%d]=%d\n", static_cast<int>(i), static_cast<int>(features[i]));
    }
    jintArray array = call.Ints(values, kListRoom);
    call.Void(holder, f.setter, Args().obj(array));
    jnibridge::Trace(" JNI: Java_MgmtcoreJni_JniGetHbaFeatureList(): SUCCESS\n");
    return 0;
  });
}

JNIEXPORT jstring JNICALL Java_MgmtcoreJni_JniGetNODAVersion(JNIEnv* env, jobject) {
  char text[64] = {};
  (void)RM_NodaVersion(text, sizeof text);
  Call call(env);
  try {
    return call.Text(std::string_view(text, sizeof text));
  } catch (const jnibridge::Fail&) {
    return nullptr;
  }
}

JNIEXPORT jboolean JNICALL Java_MgmtcoreJni_JniIsIPV6(JNIEnv*, jobject) { return JNI_TRUE; }

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniKvtSleep(JNIEnv*, jobject, jint ms) {
  plat::sleepMs(ms > 0 ? static_cast<uint64_t>(ms) : 0);
  return 0;
}

JNIEXPORT jstring JNICALL Java_MgmtcoreJni_JniGetIpAddrString(JNIEnv* env, jobject, jobject info) {
  Call call(env);
  std::string text;
  try {
    jclass ipInfo = call.FindClass("IPInfo");
    jmethodID getByte = call.Method(ipInfo, "getIpAddressByte", "(I)B");
    jmethodID getPort = call.Method(ipInfo, "getPort", "()I");
    jmethodID getVersion = call.Method(ipInfo, "getIpVersion", "()I");
    call.Need(info, getByte);
    RM_HostAddrV2 address{};
    for (jint i = 0; i < 16; ++i) {
      address.address[i] = static_cast<uint8_t>(env->CallByteMethod(info, getByte, i));
      call.Check();
    }
    address.port = static_cast<uint16_t>(call.Int(info, getPort));
    address.flags = call.Int(info, getVersion) == 1 ? RM_HOSTADDRV2_IPV6 : 0;
    char out[128] = {};
    RM_IPtoStrA(&address, out);
    text.assign(out, strnlen(out, sizeof out));
  } catch (const jnibridge::Fail&) {
    env->ExceptionClear();
    text.clear();
  }
  try {
    return call.Text(text);
  } catch (const jnibridge::Fail&) {
    return nullptr;
  }
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetReport(JNIEnv* env, jobject, jstring fileArg, jstring formatArg) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    if (fileArg == nullptr || formatArg == nullptr) jnibridge::Throw(kStatusJniObjectAlloc);
    jnibridge::Utf8Chars file(call, fileArg);
    jnibridge::Utf8Chars format(call, formatArg);
    const std::string name(file.view());
    (void)RM_GenerateSANReport(name.c_str(), format.view() == "xml" ? 1 : 0);
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetReportingStatus(JNIEnv*, jobject) {
  uint8_t count = 0;
  (void)RM_GetReportHostCount(&count);
  return static_cast<jint>(count);
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSystemLog(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                      jint status, jstring textArg) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniSystemLog()\n", [&](Call& call) -> jint {
    const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, hostArg, portArg);
    const std::string text = jnibridge::FixedText(call, textArg, 256);
    char statusText[256] = {};
    (void)RM_StatusString(status, statusText, sizeof statusText - 1);
    const std::string strings[5] = {UpperWwn(a.port), text, std::to_string(status),
                                    std::string(statusText, strnlen(statusText, sizeof statusText)),
                                    SecureFirmwareText(a)};
    const char* texts[5];
    for (int i = 0; i < 5; ++i) texts[i] = strings[i].c_str();
    return static_cast<jint>(RM_SystemLog(a.host, a.port, kEventTypeError, kPortEventId, texts, 5));
  });
}

}  // extern "C"
