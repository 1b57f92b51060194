// The driver parameter page: a port's parameters or the driver's global
// ones as DriverParam objects, setting one, and the driver parameter file
// (".dpv": a 64-byte header, then "name=value" texts joined by ",", no line
// end) that the page saves and checks before use.
#include <fcntl.h>
#include <jni.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "pages/StorageSupport.h"
#include "plat/paths.h"
#include "plat/regularfile.h"
#include "plat/text.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;
using jnibridge::Throw;

constexpr uint32_t kFirstRoom = 256;
constexpr size_t kEntryBytes = sizeof(RM_DriverParamEntry);

// Names shown as a switch ("use-adisc" stands twice in the front end's own list).
constexpr const char* kBooleanNames[] = {
    "ack0", "enable-auth", "enable-npiv", "EnableAUTH", "EnableNPIV", "check-cond-err", "delay_rsp-err",
    "dqfull-throttle", "fcp-on", "network-on", "use-adisc", "device-report", "zone-rscn", "qfull-rsp-err",
    "allowack0", "attemptreestablish", "automap", "brokenrscn", "checkconderr", "class2enable",
    "crfintrptdebugerrorint", "delayrsperr", "disableack0", "discmethod", "dgfullthrottle", "elstimeout",
    "enableack0", "enabledfdmi", "enabledpc", "enablefailover", "fcpon", "fctape", "forcelogi", "groupinterrupts",
    "initialdelay", "lipffrecovery", "logerrors", "logonly", "multiplescsiclaims", "networkon", "nsqueryall",
    "quickfail", "regfcptype", "registerforstatechange", "reportasdisk", "resetff", "retrynodepurge",
    "retryplogiopenfailure", "retryunitattention", "scandeviceidorder", "scan-down", "sendecho", "showunknowns",
    "simulateDevice", "snsall", "taperesetmask", "trafficcop", "translatequeuefull", "uniquenodewwns", "useadisc",
    "use-adisc", "usereportluns", "useresetforretry", "usetargetreset", "target-mode", "enablefip", "enable-oas",
    "EnableOAS"};
// Names whose values are shown in hexadecimal.
constexpr const char* kHexNames[] = {"log-verbose",      "drivertracemask", "korvatoption",     "hardalpa",
                                     "initlinkflags",    "logverbose",      "fftracemask",      "console-errors",
                                     "console-notices",  "console-warnings", "log-errors",      "log-notices",
                                     "log-warnings",     "fm-capable"};

template <size_t N>
bool Listed(const char* const (&names)[N], const std::string& name) {
  return std::any_of(std::begin(names), std::end(names),
                     [&](const char* n) { return strcasecmp(n, name.c_str()) == 0; });
}

std::string Bounded(const char* field, size_t n) { return std::string(field, strnlen(field, n)); }

int32_t TypeOf(const RM_DriverParamEntry& e, const std::string& name) {
  const bool levels = (strcasecmp(name.c_str(), "logerrors") == 0 || strcasecmp(name.c_str(), "automap") == 0) &&
                      e.LowLimit == 0 && e.HighLimit == 3;
  return Listed(kBooleanNames, name) && !levels ? 1 : 0;
}

using TableOp = RM_STATUS (*)(RM_HostAddr, HBA_WWN, RM_DriverParamEntry*, uint32_t*);

// The table in one call, or two when 256 entries are too few; at most the
// entries the buffer holds, whatever count came back.
std::vector<uint8_t> ReadTable(TableOp op, const jnibridge::Addresses& a, uint32_t* count) {
  std::vector<uint8_t> table = jnibridge::CountedBuffer(0, kFirstRoom, kEntryBytes, kStatusBufferAllocation);
  *count = kFirstRoom;
  uint32_t status = op(a.host, a.port, reinterpret_cast<RM_DriverParamEntry*>(table.data()), count);
  if (status == kStatusInsufficientBuffer) {
    table = jnibridge::CountedBuffer(0, *count, kEntryBytes, kStatusBufferAllocation);
    status = op(a.host, a.port, reinterpret_cast<RM_DriverParamEntry*>(table.data()), count);
  }
  if (status != 0) Throw(status);
  *count = static_cast<uint32_t>(std::min<uint64_t>(*count, jnibridge::EntriesHeld(table, 0, kEntryBytes)));
  return table;
}

jint GetTable(JNIEnv* env, jboolean thread, const char* entry, TableOp op, jobject hostArg, jobject portArg,
              jobject list) {
  return jnibridge::Run(env, thread, entry, [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass arrayList = call.FindClass("java/util/ArrayList");
    jmethodID add = call.Method(arrayList, "add", "(ILjava/lang/Object;)V");
    jclass paramClass = call.FindClass("DriverParam");
    jmethodID ctor = call.Method(paramClass, "<init>", "()V");
    jmethodID setter = call.Method(paramClass, "setDriverParam", "(Ljava/lang/String;JJJJIIIZLjava/lang/String;)V");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    call.Need(list);

    uint32_t count = 0;
    const std::vector<uint8_t> table = ReadTable(op, a, &count);
    for (uint32_t j = 0; j < count; ++j) {
      RM_DriverParamEntry e;
      std::memcpy(&e, table.data() + j * kEntryBytes, kEntryBytes);
      const std::string name = Bounded(e.Name, sizeof e.Name);
      jstring nameText = call.Text(std::string_view(e.Name, sizeof e.Name));
      jstring help = call.Text(std::string_view(e.HelpText, sizeof e.HelpText));
      jobject param = call.New(paramClass, ctor);
      call.Void(param, setter,
                Args().obj(nameText).j(e.CurrentValue).j(e.DefaultValue).j(e.LowLimit).j(e.HighLimit)
                    .i(e.Activation).i(e.Flags).i(TypeOf(e, name)).z(Listed(kHexNames, name)).obj(help));
      call.Void(list, add, Args().i(static_cast<int32_t>(j)).obj(param));
      call.Drop(nameText);
      call.Drop(help);
      call.Drop(param);
    }
    return 0;
  });
}

// A header text: it must fit its field with the NUL.
void PutHeaderText(uint8_t* header, size_t at, size_t field, const std::string& text) {
  if (text.size() >= field) Throw(kStatusInvalidArgument);
  std::memcpy(header + at, text.data(), text.size());
}

bool WriteAll(int fd, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t done = ::write(fd, p, n);
    if (done <= 0) return false;
    p += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

constexpr size_t kHeaderBytes = 64;
constexpr size_t kSaveNameRoom = 256;
constexpr size_t kCheckNameRoom = 128;

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetDriverParams(JNIEnv* env, jobject, jobject host, jobject port,
                                                            jobject list, jboolean thread) {
  return GetTable(env, thread, " JNI: Java_MgmtcoreJni_JniGetDriverParams()\n", RM_GetDriverParams, host, port,
                  list);
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetDriverParamsGlobal(JNIEnv* env, jobject, jobject host, jobject port,
                                                                  jobject list, jboolean thread) {
  return GetTable(env, thread, " JNI: Java_MgmtcoreJni_JniGetDriverParamsGlobal()\n", RM_GetDriverParamsGlobal,
                  host, port, list);
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetDriverParam(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                           jobject param, jboolean thread) {
  return jnibridge::Run(env, thread, " JNI: Java_MgmtcoreJni_JniSetDriverParam()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass paramClass = call.FindClass("DriverParam");
    jmethodID getName = call.Method(paramClass, "getDriverParamName", "()Ljava/lang/String;");
    jmethodID getValue = call.Method(paramClass, "getDriverParamValue", "()J");
    jmethodID getTemporary = call.Method(paramClass, "getDriverParamTemporary", "()Z");
    jmethodID getGlobal = call.Method(paramClass, "getDriverParamGlobal", "()Z");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    call.Need(param, getValue);
    const std::string name = jnibridge::FixedText(call, static_cast<jstring>(call.Object(param, getName)), 64);
    const jlong value = env->CallLongMethod(param, getValue);
    call.Check();
    const bool temporary = call.Bool(param, getTemporary);
    const bool global = call.Bool(param, getGlobal);
    char text[128];
    std::snprintf(text, sizeof text, "%s=0x%llx", name.c_str(), static_cast<unsigned long long>(value));
    const uint32_t scope = (temporary ? 0u : 1u) | (global ? 2u : 0u);
    return static_cast<jint>(RM_SetDriverParam(a.host, a.port, text, scope));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSaveDriverParameters(JNIEnv* env, jobject, jstring fileArg,
                                                                 jstring driverArg, jstring versionArg,
                                                                 jstring dateArg, jobject list) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniSaveDriverParameters()\n", [&](Call& call) -> jint {
    jclass arrayList = call.FindClass("java/util/ArrayList");
    jmethodID get = call.Method(arrayList, "get", "(I)Ljava/lang/Object;");
    jmethodID size = call.Method(arrayList, "size", "()I");
    jclass paramClass = call.FindClass("DriverParam");
    jmethodID getPair = call.Method(paramClass, "getNameValuePair", "()Ljava/lang/String;");
    jmethodID isSelected = call.Method(paramClass, "isSelected", "()Z");
    const std::string file = jnibridge::FixedText(call, fileArg, kSaveNameRoom);
    const std::string driver = jnibridge::FixedText(call, driverArg, 24);
    const std::string version = jnibridge::FixedText(call, versionArg, 24);
    const std::string date = jnibridge::FixedText(call, dateArg, 24);
    uint8_t header[kHeaderBytes] = {};
    std::memcpy(header, "DPV", 3);
    PutHeaderText(header, 4, 16, driver);
    PutHeaderText(header, 20, 16, version);
    PutHeaderText(header, 36, 20, date);

    // The old file stays whole until the new one is complete.
    plat::FileReplacement out(plat::hostPath(file), 0644);
    if (!out.opened()) return static_cast<jint>(kStatusErrorOpeningResource);
    const jint n = call.Int(list, size);
    int32_t selected = 0;
    for (jint i = 0; i < n; ++i) {
      jobject p = jnibridge::ObjectAt(call, list, get, i, paramClass);
      if (call.Bool(p, isSelected)) ++selected;
      call.Drop(p);
    }
    char countText[16];
    std::snprintf(countText, sizeof countText, "%d", selected);
    PutHeaderText(header, 56, 8, countText);
    if (!WriteAll(out.fd(), header, sizeof header)) return static_cast<jint>(kStatusFileWriteError);
    int32_t written = 0;
    for (jint i = 0; i < n && written < selected; ++i) {
      jobject p = jnibridge::ObjectAt(call, list, get, i, paramClass);
      if (call.Bool(p, isSelected)) {
        auto pair = static_cast<jstring>(call.Object(p, getPair));
        std::string entry;
        {
          jnibridge::Utf8Chars chars(call, pair);
          entry = chars.view();
        }
        if (++written < selected) entry += ',';
        if (!WriteAll(out.fd(), entry.data(), entry.size())) return static_cast<jint>(kStatusFileWriteError);
        call.Drop(pair);
      }
      call.Drop(p);
    }
    if (!out.commit()) return static_cast<jint>(kStatusErrorOpeningResource);
    jnibridge::Trace(" JNI: Java_MgmtcoreJni_JniSaveDriverParameters() done\n");
    return 0;
  });
}

JNIEXPORT jstring JNICALL Java_MgmtcoreJni_JniValidateDpvFile(JNIEnv* env, jobject, jstring fileArg) {
  Call call(env);
  std::string answer;
  try {
    const std::string file = jnibridge::FixedText(call, fileArg, kCheckNameRoom);
    const int fd = plat::openRegularFile(plat::hostPath(file), O_RDONLY);
    uint8_t header[kHeaderBytes] = {};
    size_t got = 0;
    if (fd >= 0) {
      for (ssize_t n; got < sizeof header && (n = ::read(fd, header + got, sizeof header - got)) > 0;)
        got += static_cast<size_t>(n);
      ::close(fd);
    }
    if (got == sizeof header && std::memcmp(header, "DPV", 4) == 0) {
      answer = plat::format("%s:::%s", Bounded(reinterpret_cast<const char*>(header + 4), 16).c_str(),
                            Bounded(reinterpret_cast<const char*>(header + 20), 16).c_str());
      jnibridge::Trace(" JNI: Java_MgmtcoreJni_JniValidateDpvFile()\n");
    }
    return call.Text(answer);
  } catch (const jnibridge::Fail&) {
    env->ExceptionClear();
    return env->NewStringUTF("");
  }
}

}  // extern "C"
