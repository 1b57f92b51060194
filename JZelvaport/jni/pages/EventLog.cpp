// The firmware log configuration of a converged adapter, named by one of
// its functions (a Mac): the whole configuration, one module's four modes,
// one trace level for chosen modes, and the defaults.
#include <jni.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"
#include "pages/Converged.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;

constexpr std::array<const char*, RM_VK_EVENT_LOG_MODES> kModes = {"UART", "RAM", "NVRAM", "TFTP"};

int32_t I(uint32_t v) { return static_cast<int32_t>(v); }

// The host address (a Wwn) and the function's eight bytes (a Mac).
jnibridge::Addresses ReadFunction(Call& call, jobject host, jobject function) {
  jclass wwn = call.FindClass("Wwn");
  jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
  jclass mac = call.FindClass("Mac");
  jmethodID getMacByte = call.Method(mac, "getMacByte", "(I)B");
  return jnibridge::ReadAddresses(call, getWwnByte, host, getMacByte, function);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetVKEventLogInfo(JNIEnv* env, jobject, jobject host, jobject function,
                                                              jobject info) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetVKEventLogInfo()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass mac = call.FindClass("Mac");
    jmethodID getMacByte = call.Method(mac, "getMacByte", "(I)B");
    jclass arrayList = call.FindClass("java/util/ArrayList");
    call.Method(arrayList, "<init>", "()V");
    jmethodID add = call.Method(arrayList, "add", "(ILjava/lang/Object;)V");
    jclass infoClass = call.FindClass("VKEventLogInfo");
    jclass moduleClass = call.FindClass("VKEventLogModuleInfo");
    jmethodID setInfo = call.Method(infoClass, "setVKEventLogInfo", "(IILjava/lang/String;I)V");
    jmethodID ctor = call.Method(moduleClass, "<init>", "()V");
    jmethodID setModule = call.Method(moduleClass, "setVKEventLogModuleInfo", "(Ljava/lang/String;IIIIIIIIIIIII)V");
    jmethodID getModules = call.Method(infoClass, "getFatModuleList", "()Ljava/util/ArrayList;");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, getMacByte, function);
    call.Need(info);

    auto r = jnibridge::HeapRecord<RM_VKEventLogConfig>(kStatusBufferAllocation);
    if (const uint32_t status = RM_Get_VK_EventLogConfigDataAll(a.host, a.port, r.get()); status != 0)
      return I(status);
    jstring type = call.Text(std::string_view(r->LoggingType, sizeof r->LoggingType));
    call.Void(info, setInfo,
              Args().i(I(r->MaxLogEntries)).i(I(r->LogEntrySize)).obj(type).i(I(r->SupportedModes)));
    jobject modules = call.Object(info, getModules);
    const uint32_t moduleCount = std::min<uint32_t>(r->ModuleCount, RM_VK_EVENT_LOG_MODULES);
    const uint32_t modeCount = std::min<uint32_t>(r->ModeCount, RM_VK_EVENT_LOG_MODES);
    for (uint32_t j = 0; j < moduleCount; ++j) {
      const RM_VKEventLogModule& m = r->Modules[j];
      jobject module = call.New(moduleClass, ctor);
      jstring name = call.Text(std::string_view(m.ModuleName, sizeof m.ModuleName));
      // A mode the module's entries do not name reads as zeros.
      int32_t values[RM_VK_EVENT_LOG_MODES][3] = {};
      for (uint32_t e = 0; e < modeCount; ++e) {
        const RM_VKEventLogMode& entry = m.Modes[e];
        const std::string_view mode(entry.Mode, strnlen(entry.Mode, sizeof entry.Mode));
        for (size_t k = 0; k < kModes.size(); ++k)
          if (mode == kModes[k]) {
            values[k][0] = entry.PortMask;
            values[k][1] = entry.FunctionMask;
            values[k][2] = entry.TraceLevel;
          }
      }
      Args args;
      args.obj(name).i(I(r->SupportedModes));
      for (const auto& v : values) args.i(v[0]).i(v[1]).i(v[2]);
      call.Void(module, setModule, args);
      call.Void(modules, add, Args().i(I(j)).obj(module));
      call.Drop(name);
      call.Drop(module);
    }
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetVKEventLogModuleInfo(JNIEnv* env, jobject, jobject host,
                                                                    jobject function, jobject moduleInfo) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass mac = call.FindClass("Mac");
    jmethodID getMacByte = call.Method(mac, "getMacByte", "(I)B");
    jclass moduleClass = call.FindClass("VKEventLogModuleInfo");
    jmethodID getName = call.Method(moduleClass, "getModuleName", "()Ljava/lang/String;");
    static const char* const kGetters[RM_VK_EVENT_LOG_MODES][3] = {
        {"getUartPortMask", "getUartFunctionMask", "getUartTraceLevel"},
        {"getRamPortMask", "getRamFunctionMask", "getRamTraceLevel"},
        {"getNvramPortMask", "getNvramFunctionMask", "getNvramTraceLevel"},
        {"getTftpPortMask", "getTftpFunctionMask", "getTftpTraceLevel"}};
    jmethodID getters[RM_VK_EVENT_LOG_MODES][3];
    for (size_t k = 0; k < RM_VK_EVENT_LOG_MODES; ++k)
      for (size_t v = 0; v < 3; ++v) getters[k][v] = call.Method(moduleClass, kGetters[k][v], "()I");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, getMacByte, function);
    call.Need(moduleInfo);

    RM_VKEventLogModule record;
    std::memset(&record, 0, sizeof record);
    for (size_t k = 0; k < RM_VK_EVENT_LOG_MODES; ++k) {
      RM_VKEventLogMode& mode = record.Modes[k];
      mode.PortMask = call.Int(moduleInfo, getters[k][0]);
      mode.FunctionMask = call.Int(moduleInfo, getters[k][1]);
      mode.TraceLevel = call.Int(moduleInfo, getters[k][2]);
      std::strncpy(mode.Mode, kModes[k], sizeof mode.Mode);
    }
    const auto name = static_cast<jstring>(call.Object(moduleInfo, getName));
    // A name that does not fit the field with its NUL names no module.
    const std::string text = jnibridge::FixedText(call, name, sizeof record.ModuleName);
    std::memcpy(record.ModuleName, text.data(), text.size());
    return I(RM_Set_VK_EventLogConfigDataModule(a.host, a.port, &record));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetVKEventLogTraceLevel(JNIEnv* env, jobject, jobject host,
                                                                    jobject function, jint level, jint uart,
                                                                    jint ram, jint nvram, jint tftp) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniSetVKEventLogTraceLevel()\n",
                        [&](Call& call) -> jint {
                          const jnibridge::Addresses a = ReadFunction(call, host, function);
                          return I(RM_Set_VK_EventLogTraceLevel(
                              a.host, a.port, static_cast<uint32_t>(level), static_cast<uint32_t>(uart),
                              static_cast<uint32_t>(ram), static_cast<uint32_t>(nvram), static_cast<uint32_t>(tftp)));
                        });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetVKEventLogDefault(JNIEnv* env, jobject, jobject host,
                                                                 jobject function) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniSetVKEventLogDefault()\n",
                        [&](Call& call) -> jint {
                          const jnibridge::Addresses a = ReadFunction(call, host, function);
                          return I(RM_Set_VK_DefaultLoggingConfig(a.host, a.port));
                        });
}

}  // extern "C"
