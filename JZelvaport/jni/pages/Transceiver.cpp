// The transceiver page: identification and monitored values of a port's
// optical module, from the library's decoded record, in one setter call.
#include <jni.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "pages/StorageSupport.h"

namespace {

using jnibridge::Call;

// The speed byte is in the record from version 2.
constexpr uint32_t kSpeedVersion = 2;

template <size_t N>
std::string_view Field(const char (&field)[N]) {
  return std::string_view(field, N);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetSffData(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                       jobject holder, jboolean thread) {
  return jnibridge::Run(env, thread, " JNI: Java_MgmtcoreJni_JniGetSffData()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass diagnostics = call.FindClass("HbaDigitalDiagnostics");
    call.Method(diagnostics, "<init>", "()V");
    jmethodID setter = call.Method(
        diagnostics, "SetDigitalDiagnostics",
        "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;[IIIIJIFFFFFZZZI)V");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    call.Need(holder, setter);

    std::vector<uint8_t> buffer = jnibridge::ListBuffer(sizeof(RM_SffData));
    uint32_t size = RM_SFF_DATA_SIZE;
    if (const uint32_t status = RM_GetSffData(a.host, a.port, buffer.data(), &size); status != 0)
      return static_cast<jint>(status);
    RM_SffData r;
    std::memcpy(&r, buffer.data(), sizeof r);
    const uint32_t oui[3] = {r.VendorOui[0], r.VendorOui[1], r.VendorOui[2]};
    jintArray ouiArray = call.Ints(oui, 3);
    jstring vendor = call.Text(Field(r.VendorName));
    jstring revision = call.Text(Field(r.Revision));
    jstring part = call.Text(Field(r.PartNumber));
    jstring serial = call.Text(Field(r.SerialNumber));
    jstring date = call.Text(Field(r.DateCode));
    // Floats pass as such (the variadic forms would promote them).
    jvalue v[20];
    v[0].l = vendor, v[1].l = serial, v[2].l = date, v[3].l = part, v[4].l = revision, v[5].l = ouiArray;
    v[6].i = r.Identifier, v[7].i = r.ExtIdentifier, v[8].i = r.Connector, v[9].j = r.Wavelength;
    v[10].i = r.Version >= kSpeedVersion ? r.FcSpeed : 0;
    v[11].f = r.TxPower, v[12].f = r.RxPower, v[13].f = r.Voltage, v[14].f = r.Temperature, v[15].f = r.BiasCurrent;
    v[16].z = r.IdValid != 0, v[17].z = r.DiagImplemented != 0, v[18].z = r.VendorValid != 0;
    v[19].i = static_cast<jint>(r.Version);
    env->CallVoidMethodA(holder, setter, v);
    call.Check();
    return 0;
  });
}

}  // extern "C"
