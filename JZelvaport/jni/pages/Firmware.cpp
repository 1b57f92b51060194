// The firmware pages: send an image to the adapter's host, verify it,
// download it (a pause of a second after either download, whatever it
// answered), reset the adapter. Each wrapper reads its arguments and
// returns the one library operation's status.
#include <jni.h>

#include <string>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "pages/StorageSupport.h"
#include "plat/clock.h"

namespace {

using jnibridge::Call;
using jnibridge::LookUpAndReadAddresses;

constexpr size_t kNameRoom = 256;
constexpr uint64_t kPauseAfterDownloadMs = 1000;

// The file name as the 8-bit operations take it. A name that does not fit
// the room with its NUL is refused (4) rather than cut to another file's.
std::string FileName(Call& call, jstring name) { return jnibridge::FixedText(call, name, kNameRoom); }

// One of the two downloads of the named file, then the pause, whatever it
// answered.
using DownloadCall = RM_STATUS (*)(RM_HostAddr, HBA_WWN, const char*, uint32_t);
jint DownloadAndPause(Call& call, jobject host, jobject port, jstring file, DownloadCall download) {
  const jnibridge::Addresses a = LookUpAndReadAddresses(call, host, port);
  const std::string name = FileName(call, file);
  const uint32_t status = download(a.host, a.port, name.c_str(), 0);
  plat::sleepMs(kPauseAfterDownloadMs);
  return static_cast<jint>(status);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSendHBAFile(JNIEnv* env, jobject, jobject host, jobject port,
                                                        jstring file) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniSendHBAFile()\n", [&](Call& call) -> jint {
    const jnibridge::Addresses a = LookUpAndReadAddresses(call, host, port);
    const std::string name = FileName(call, file);
    return static_cast<jint>(RM_SendHBAFileA(a.host, a.port, name.c_str(), name.c_str()));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniVerifyFirmware(JNIEnv* env, jobject, jobject host, jobject port,
                                                           jstring file) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniVerifyFirmware()\n", [&](Call& call) -> jint {
    const jnibridge::Addresses a = LookUpAndReadAddresses(call, host, port);
    const std::string name = FileName(call, file);
    return static_cast<jint>(RM_VerifyFirmwareA(a.host, a.port, name.c_str()));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniVerifyOstrelFirmwareFile(JNIEnv* env, jobject, jstring file) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniVerifyOstrelFirmwareFile()\n",
                        [&](Call& call) -> jint {
                          const std::string name = FileName(call, file);
                          return static_cast<jint>(RM_VerifyOstrelFirmwareFileA(name.c_str()));
                        });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniDownloadFirmware(JNIEnv* env, jobject, jobject host, jobject port,
                                                             jstring file) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniDownloadFirmware\n", [&](Call& call) -> jint {
    return DownloadAndPause(call, host, port, file, RM_DownloadFirmwareA);
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniOstrelDownload(JNIEnv* env, jobject, jobject host, jobject port,
                                                           jstring file) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniOstrelDownload\n", [&](Call& call) -> jint {
    return DownloadAndPause(call, host, port, file, RM_OstrelDownloadA);
  });
}

// Kept for the front end that calls it: it reads its arguments and changes nothing.
JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniPerformDownload(JNIEnv* env, jobject, jobject host, jobject port,
                                                            jstring file) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniPerformDownload()\n", [&](Call& call) -> jint {
    LookUpAndReadAddresses(call, host, port);
    if (file == nullptr) jnibridge::Throw(kStatusJniObjectAlloc);
    const jnibridge::Utf8Chars chars(call, file);
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniResetHBA(JNIEnv* env, jobject, jobject host, jobject port) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniResetHBA()\n", [&](Call& call) -> jint {
    const jnibridge::Addresses a = LookUpAndReadAddresses(call, host, port);
    return static_cast<jint>(RM_ResetHBA(a.host, a.port));
  });
}

}  // extern "C"
