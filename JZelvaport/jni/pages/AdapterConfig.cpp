// The port configuration of a converged adapter: its capabilities, the
// active and the configured profile (ports, multichannel types, functions),
// the profiles it offers, its PCI function count and its defaults; and the
// test mode's switch, adapter choice and simulated reboot. Lists are read
// within the record's room whatever its counts claim.
#include <jni.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"
#include "pages/Converged.h"
#include "pages/TestMode.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;
using jnibridge::Fail;

constexpr uint32_t kFirstListedProfile = 16;
constexpr uint32_t kProfileRoom = 256;
// The most profiles a second list is sized for (the library lists ids 16-99).
constexpr uint64_t kProfileRoomCap = 4096;
constexpr uint32_t kSriovEnabled = 0x20;

int32_t I(uint32_t v) { return static_cast<int32_t>(v); }
bool Bit(uint32_t v, int bit) { return ((v >> bit) & 1u) != 0; }
uint32_t Field6(uint32_t v, int shift) { return (v >> shift) & 0x3Fu; }

// A profile list with room for 'entries' (the declared record and whole
// entries beyond it), zeroed, its count the room; 193 when it cannot be had.
struct ProfileBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  RM_ProfileList* list = nullptr;
  uint32_t room = 0;
  explicit ProfileBuffer(uint64_t entries) {
    if (entries > kProfileRoomCap) jnibridge::Throw(kStatusBufferAllocation);
    const uint64_t extra = entries > RM_PROFILE_LIST_ENTRIES ? entries - RM_PROFILE_LIST_ENTRIES : 0;
    const uint64_t size = sizeof(RM_ProfileList) + extra * sizeof(RM_ProfileEntry);
    bytes.reset(new (std::nothrow) uint8_t[size]);
    if (!bytes) jnibridge::Throw(kStatusBufferAllocation);
    std::memset(bytes.get(), 0, size);
    list = reinterpret_cast<RM_ProfileList*>(bytes.get());
    room = static_cast<uint32_t>(entries);
    list->Count = room;
  }
  const RM_ProfileEntry& entry(uint32_t i) const {
    return reinterpret_cast<const RM_ProfileEntry*>(bytes.get() + offsetof(RM_ProfileList, Entries))[i];
  }
};

struct ConfigClasses {
  jclass wwn, port, function;
  jmethodID wwnNew, setWwn, add, setHalf, getPorts, portNew, getFunctions, setMcType, functionNew, setFunction;
};

void FillHalf(Call& call, const ConfigClasses& c, jobject half, const RM_AdapterConfig& h) {
  const uint32_t ports = std::min<uint32_t>(h.PortCount, RM_CONFIG_MAX_PORTS);
  call.Void(half, c.setHalf,
            Args().i(I(h.ProfileID)).z(Bit(h.ConfigFlags, 0)).z(Bit(h.ConfigFlags, 1)).i(I(h.PortCount))
                .i(I(std::min<uint32_t>(h.Ports[0].FunctionCount, RM_CONFIG_MAX_FUNCTIONS)))
                .i(I(Field6(h.ConfigFlags, 2))).i(I(Field6(h.ConfigFlags, 8))).z(Bit(h.ConfigFlags, 14)));
  jobject portList = call.Object(half, c.getPorts);
  for (uint32_t i = 0; i < ports; ++i) {
    const RM_AdapterPort& p = h.Ports[i];
    jobject port = call.New(c.port, c.portNew);
    call.Void(port, c.setMcType, Args().i(I(p.MCType)));
    jobject functions = call.Object(port, c.getFunctions);
    const uint32_t count = std::min<uint32_t>(p.FunctionCount, RM_CONFIG_MAX_FUNCTIONS);
    for (uint32_t j = 0; j < count; ++j) {
      const RM_AdapterFunction& f = p.Functions[j];
      jobject function = call.New(c.function, c.functionNew);
      jobject address = call.New(c.wwn, c.wwnNew);
      uint8_t bytes[8] = {};
      std::memcpy(bytes, f.MACAddress, 6);
      jbyteArray array = call.Bytes(bytes, 8);
      call.Void(address, c.setWwn, Args().obj(array));
      const uint32_t flags = f.FunctionFlags;
      call.Void(function, c.setFunction,
                Args().i(I(f.Protocol)).z(Bit(flags, 4)).z(Bit(flags, 0)).z(Bit(flags, 1)).z(Bit(flags, 2))
                    .z(Bit(flags, 3)).z(Bit(flags, 5)).i(I(f.FunctionNumber)).obj(address));
      call.Void(functions, c.add, Args().i(I(j)).obj(function));
      for (jobject local : {function, address, static_cast<jobject>(array)}) call.Drop(local);
    }
    call.Void(portList, c.add, Args().i(I(i)).obj(port));
    call.Drop(functions);
    call.Drop(port);
  }
  call.Drop(portList);
}

// A getter the write reads a setting with: an exception after it is 1003.
template <class Read>
auto Setting(Read&& read) {
  try {
    return read();
  } catch (const Fail& fail) {
    if (fail.status == kStatusJniMethodInvoke) jnibridge::Throw(kStatusJniObjectAlloc);
    throw;
  }
}

jint ListSize(Call& call, jobject list, jmethodID size) {
  return std::clamp<jint>(call.Int(list, size), 0, std::numeric_limits<jint>::max());
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetAdapterConfigInfo(JNIEnv* env, jobject, jobject host, jobject port,
                                                                 jobject info) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetAdapterConfigInfo()\n", [&](Call& call) -> jint {
    ConfigClasses c{};
    c.wwn = call.FindClass("Wwn");
    c.wwnNew = call.Method(c.wwn, "<init>", "()V");
    c.setWwn = call.Method(c.wwn, "setWwn", "([B)V");
    jmethodID getWwnByte = call.Method(c.wwn, "getWwnByte", "(I)B");
    jclass mac = call.FindClass("Mac");
    call.Method(mac, "getMacByte", "(I)B");
    jclass arrayList = call.FindClass("java/util/ArrayList");
    c.add = call.Method(arrayList, "add", "(ILjava/lang/Object;)V");
    jclass infoClass = call.FindClass("AdapterConfigInfo");
    jmethodID setInfo = call.Method(infoClass, "SetAdapterConfigInfo", "(IIIIIZZZZZ[IZZ)V");
    jmethodID getReboot = call.Method(infoClass, "getRebootConfig", "()LAdapterConfig;");
    jmethodID getActive = call.Method(infoClass, "getActiveConfig", "()LAdapterConfig;");
    jmethodID getProfiles = call.Method(infoClass, "getProfileList", "()Ljava/util/ArrayList;");
    jclass halfClass = call.FindClass("AdapterConfig");
    c.setHalf = call.Method(halfClass, "SetAdapterConfig", "(IZZIIIIZ)V");
    c.getPorts = call.Method(halfClass, "getPortConfigs", "()Ljava/util/ArrayList;");
    c.port = call.FindClass("PortConfig");
    c.portNew = call.Method(c.port, "<init>", "()V");
    c.getFunctions = call.Method(c.port, "getFunctionConfigs", "()Ljava/util/ArrayList;");
    c.setMcType = call.Method(c.port, "setMCType", "(I)V");
    c.function = call.FindClass("FunctionConfig");
    c.functionNew = call.Method(c.function, "<init>", "()V");
    c.setFunction = call.Method(c.function, "SetFunctionConfig", "(IZZZZZZILWwn;)V");
    jclass profileClass = call.FindClass("ProfileConfig");
    jmethodID profileNew = call.Method(profileClass, "<init>", "()V");
    jmethodID setProfile = call.Method(profileClass, "SetProfileConfig", "(ILjava/lang/String;ZZ)V");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
    call.Need(info);

    const bool testMode = jnibridge::testmode::On();
    auto record = jnibridge::HeapRecord<RM_AdapterConfigInfo>(kStatusAllocationFailed);
    std::unique_ptr<ProfileBuffer> profiles;
    if (testMode) {
      profiles = std::make_unique<ProfileBuffer>(RM_PROFILE_LIST_ENTRIES);
      jnibridge::testmode::ReadConfig(record.get(), profiles->list);
      profiles->list->Count = std::min<uint32_t>(profiles->list->Count, RM_PROFILE_LIST_ENTRIES);
    } else if (const uint32_t status = RM_GetAdapterPortConfig(a.host, a.port, record.get()); status != 0) {
      return I(status);
    }

    // Element i: the value of the entry its key names (keys run from 1).
    uint32_t pairs[RM_CONFIG_PAIR_ENTRIES] = {};
    for (uint32_t i = 0; i < RM_CONFIG_PAIR_ENTRIES; ++i) {
      const uint32_t key = record->PairTable[i].Key;
      if (key != 0 && key <= RM_CONFIG_PAIR_ENTRIES) pairs[i] = record->PairTable[key - 1].Value;
    }
    jintArray pairArray = call.Ints(pairs, RM_CONFIG_PAIR_ENTRIES);
    const uint32_t flags = record->AdapterFlags;
    call.Void(info, setInfo,
              Args().i(I(record->ProfileVersion)).i(I(record->MinPorts)).i(I(record->MaxPorts))
                  .i(I(record->MaxFCoEFunctions)).i(I(record->MaxiSCSIFunctions)).z(Bit(flags, 1)).z(Bit(flags, 2))
                  .z(Bit(flags, 3)).z(Bit(flags, 4)).z(Bit(flags, 5)).obj(pairArray).z(record->RebootRequired != 0)
                  .z(Bit(flags, 6)));
    FillHalf(call, c, call.Object(info, getActive), record->Active);
    FillHalf(call, c, call.Object(info, getReboot), record->Configured);

    if (!testMode) {
      profiles = std::make_unique<ProfileBuffer>(kProfileRoom);
      uint32_t status = RM_ListProfiles(a.host, a.port, profiles->list);
      if (status == kStatusMoreData) {
        const uint64_t needed = profiles->list->Count;
        profiles = std::make_unique<ProfileBuffer>(needed);
        status = RM_ListProfiles(a.host, a.port, profiles->list);
      }
      if (status != 0) return I(status);
    }
    jobject list = call.Object(info, getProfiles);
    const uint32_t count = std::min(profiles->list->Count, profiles->room);
    jint k = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const RM_ProfileEntry& e = profiles->entry(i);
      if (e.ProfileId < kFirstListedProfile) continue;
      jobject profile = call.New(profileClass, profileNew);
      jstring name = call.Text(std::string_view(e.Name, sizeof e.Name));
      call.Void(profile, setProfile,
                Args().i(I(e.ProfileId)).obj(name).z(Bit(e.Flags, 0)).z(Bit(e.Flags, 1)));
      call.Void(list, c.add, Args().i(k++).obj(profile));
      call.Drop(name);
      call.Drop(profile);
    }
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetAdapterConfigInfo(JNIEnv* env, jobject, jobject host, jobject port,
                                                                 jobject info) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniSetAdapterConfigInfo()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    call.Method(wwn, "<init>", "()V");
    call.Method(wwn, "setWwn", "([B)V");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass mac = call.FindClass("Mac");
    call.Method(mac, "getMacByte", "(I)B");
    jclass arrayList = call.FindClass("java/util/ArrayList");
    jmethodID get = call.Method(arrayList, "get", "(I)Ljava/lang/Object;");
    jmethodID size = call.Method(arrayList, "size", "()I");
    jclass infoClass = call.FindClass("AdapterConfigInfo");
    jmethodID getReboot = call.Method(infoClass, "getRebootConfig", "()LAdapterConfig;");
    call.Method(infoClass, "getActiveConfig", "()LAdapterConfig;");
    call.Method(infoClass, "getProfileList", "()Ljava/util/ArrayList;");
    jclass halfClass = call.FindClass("AdapterConfig");
    jmethodID getPorts = call.Method(halfClass, "getPortConfigs", "()Ljava/util/ArrayList;");
    jmethodID getProfileId = call.Method(halfClass, "getProfileID", "()I");
    jclass portClass = call.FindClass("PortConfig");
    jmethodID getFunctions = call.Method(portClass, "getFunctionConfigs", "()Ljava/util/ArrayList;");
    jmethodID getMcType = call.Method(portClass, "getMCType", "()I");
    jclass functionClass = call.FindClass("FunctionConfig");
    jmethodID getProtocol = call.Method(functionClass, "getFunctionProtocol", "()I");
    jmethodID isSriov = call.Method(functionClass, "isSriovEnabled", "()Z");
    jclass profileClass = call.FindClass("ProfileConfig");
    call.Method(profileClass, "<init>", "()V");
    call.Method(profileClass, "SetProfileConfig", "(ILjava/lang/String;ZZ)V");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
    call.Need(info);

    const bool testMode = jnibridge::testmode::On();
    auto record = jnibridge::HeapRecord<RM_AdapterConfigInfo>(kStatusAllocationFailed);
    if (testMode) *record = jnibridge::testmode::CopyConfig();
    else if (const uint32_t status = RM_GetAdapterPortConfig(a.host, a.port, record.get()); status != 0)
      return I(status);

    RM_AdapterConfig& c = record->Configured;
    jobject half = call.Object(info, getReboot);
    c.ProfileID = static_cast<uint32_t>(call.Int(half, getProfileId));
    jobject ports = call.Object(half, getPorts);
    const jint n = std::min<jint>(ListSize(call, ports, size), RM_CONFIG_MAX_PORTS);
    for (jint i = 0; i < n; ++i) {
      jobject portObject = jnibridge::ObjectAt(call, ports, get, i, portClass);
      RM_AdapterPort& p = c.Ports[i];
      p.MCType = static_cast<uint32_t>(Setting([&] { return call.Int(portObject, getMcType); }));
      jobject functions = call.Object(portObject, getFunctions);
      const jint m = std::min<jint>(ListSize(call, functions, size), RM_CONFIG_MAX_FUNCTIONS);
      for (jint j = 0; j < m; ++j) {
        jobject functionObject = jnibridge::ObjectAt(call, functions, get, j, functionClass);
        RM_AdapterFunction& f = p.Functions[j];
        f.Protocol = static_cast<uint32_t>(Setting([&] { return call.Int(functionObject, getProtocol); }));
        const bool sriov = Setting([&] { return call.Bool(functionObject, isSriov); });
        f.FunctionFlags = sriov ? f.FunctionFlags | kSriovEnabled : f.FunctionFlags & ~kSriovEnabled;
        call.Drop(functionObject);
      }
      p.FunctionCount = static_cast<uint32_t>(m);
      call.Drop(functions);
      call.Drop(portObject);
    }
    if (testMode) {
      jnibridge::testmode::WriteConfig(*record);
      return 0;
    }
    return I(RM_SetAdapterPortConfig(a.host, a.port, record.get()));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetAriFuncs(JNIEnv* env, jobject, jobject host, jobject port, jint count) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, host, port);
    if (jnibridge::testmode::On()) {
      jnibridge::testmode::SetAriFuncs(count);
      return 0;
    }
    return I(RM_SetAriFuncs(a.host, a.port, static_cast<uint32_t>(count)));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetAdapterConfigDefaults(JNIEnv* env, jobject, jobject host,
                                                                     jobject port) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, host, port);
    if (jnibridge::testmode::On()) return 0;
    return I(RM_SetAdapterPortConfigDefaults(a.host, a.port));
  });
}

JNIEXPORT void JNICALL Java_MgmtcoreJni_JniKestruneMockupEnabled(JNIEnv*, jobject) {
  jnibridge::testmode::SwitchOn();
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetAdapterTestID(JNIEnv*, jobject, jint id) {
  jnibridge::testmode::Select(id);
  return 0;
}

JNIEXPORT void JNICALL Java_MgmtcoreJni_JniKestruneMockReboot(JNIEnv*, jobject, jint id) {
  jnibridge::testmode::Reboot(id);
}

}  // extern "C"
