// Single settings of a port or converged function (PFC throttle, VN-Tag,
// SR-IOV, VEPA, port speeds), its link configurations, firmware parameters
// and fabric priority. Texts from Java that do not fit the library's field
// are refused (4) rather than cut; lists are read within their records.
#include <jni.h>
#include <strings.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"
#include "pages/Converged.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;

// The room counts the terminating NUL, so the longest text accepted is 255 bytes of UTF-8, which
// can be fewer than 255 characters.
constexpr size_t kTextRoom = 256;
// Sizes the buffer, tells the library how many entries fit and caps the count it reports. The
// three uses have to stay equal.
constexpr size_t kFwParamEntries = 3;
// Must not exceed the size of RM_FwParamEntry's Name field, because it is the limit of the copy
// into it.
constexpr size_t kFwParamNameBytes = 16;
constexpr uint32_t kPriorityRangesShown = 3;

// The attributes these pages write.
constexpr uint16_t kAttrPfcThrottle = 0x337;
constexpr uint16_t kAttrVnTagState = 0x248;
constexpr uint16_t kAttrSriovState = 0x355;
constexpr uint16_t kAttrVepaState = 0x361;
// The one attribute here written as text; the other four go through SetIntAttribute as a 32-bit
// number.
constexpr uint16_t kAttrConfiguredPortSpeed = 0x351;

// Shared body of the four numeric setters. The value comes in a GenericInt object, so it is
// fetched by a Java call and an exception there ends the method before the attribute is written.
jint SetIntAttribute(JNIEnv* env, jobject hostArg, jobject portArg, jobject holder, uint16_t id) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass genericInt = call.FindClass("GenericInt");
    jmethodID getValue = call.Method(genericInt, "getValue", "()I");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
    uint32_t value = static_cast<uint32_t>(call.Int(holder, getValue));
    // The library gets an untyped pointer and a length, so the variable has to stay a 32-bit
    // integer: its size is what tells the library how many bytes to take.
    return static_cast<jint>(RM_SetAdapterAttribute(a.host, a.port, id, &value, sizeof value));
  });
}

// The view spans the whole field and does not search for a NUL, so a field filled to its last byte
// is not read past its end.
std::string_view Field(const char* field, size_t n) { return std::string_view(field, n); }

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetPfcThrottle(JNIEnv* env, jobject, jobject host, jobject port,
                                                           jobject value) {
  return SetIntAttribute(env, host, port, value, kAttrPfcThrottle);
}
JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetVnTagState(JNIEnv* env, jobject, jobject host, jobject port,
                                                          jobject value) {
  return SetIntAttribute(env, host, port, value, kAttrVnTagState);
}
JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetSRIOVState(JNIEnv* env, jobject, jobject host, jobject port,
                                                          jobject value) {
  return SetIntAttribute(env, host, port, value, kAttrSriovState);
}
JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetVEPAState(JNIEnv* env, jobject, jobject host, jobject port,
                                                         jobject value) {
  return SetIntAttribute(env, host, port, value, kAttrVepaState);
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetConfPortSpeed(JNIEnv* env, jobject, jobject host, jobject port,
                                                             jstring speed) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, host, port);
    std::string text = jnibridge::FixedText(call, speed, kTextRoom);
    // The length includes the terminating NUL, which std::string keeps right after its characters:
    // "Auto" is sent as 5 bytes.
    return static_cast<jint>(RM_SetAdapterAttribute(a.host, a.port, kAttrConfiguredPortSpeed, text.data(),
                                                    static_cast<uint32_t>(text.size() + 1)));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetVnTagInfo(JNIEnv* env, jobject, jobject host, jobject port,
                                                         jstring path) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniSetVnTagInfo()\n", [&](Call& call) -> jint {
    const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, host, port);
    RM_VNTagConfigInfo record;
    // Besides clearing the other fields, this supplies the NUL after the path, which the copy
    // below does not write. It has to stay ahead of both assignments.
    std::memset(&record, 0, sizeof record);
    // The room is the field's own size, so an accepted path is at least one byte shorter than the
    // field and the last byte stays zero. A path that is null or too long ends the call before the
    // library sees the record.
    const std::string text = jnibridge::FixedText(call, path, sizeof record.Path);
    std::memcpy(record.Path, text.data(), text.size());
    record.Version = RM_VNTAG_SOURCE_FILE;
    return static_cast<jint>(RM_SetVNTagConfigInfo(a.host, a.port, &record));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetPhyPortSpeedSettings(JNIEnv* env, jobject, jobject host, jobject port,
                                                                    jstring speed, jint mode, jint cableLength) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniSetPhyPortSpeedSettings()\n",
                        [&](Call& call) -> jint {
                          const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, host, port);
                          const std::string text = jnibridge::FixedText(call, speed, kTextRoom);
                          // The pointer from c_str() is valid only while text lives, which here is
                          // until the library has returned. Mode and cable length are passed on
                          // unchecked.
                          return static_cast<jint>(RM_SetPhyPortSpeedSettings(a.host, a.port, text.c_str(),
                                                                              static_cast<uint32_t>(mode),
                                                                              static_cast<uint32_t>(cableLength)));
                        });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetLinkReConfigInfo(JNIEnv* env, jobject, jobject host, jobject port,
                                                                jint configuration, jint factoryDefault) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, host, port);
    // Only the low byte of factoryDefault is passed on, so callers must keep it within 0 to 255.
    return static_cast<jint>(RM_SetPortLinkReConfigInfo(a.host, a.port, static_cast<uint32_t>(configuration),
                                                        static_cast<uint8_t>(factoryDefault)));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetLinkReConfigInfo(JNIEnv* env, jobject, jobject host, jobject port,
                                                                jobject list) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    jclass listClass = call.FindClass("LinkReconfigList");
    call.FindClass("LinkReconfigEntry");
    jmethodID addEntry = call.Method(listClass, "AddLCEntry", "(ILjava/lang/String;I)V");
    jmethodID setList = call.Method(listClass, "SetConfigList", "(III)V");
    const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, host, port);
    call.Need(list);
    std::unique_ptr<RM_PortLinkReConfigInfo> record;
    // The failure is caught only to print a message. The bare throw passes the same exception on,
    // so kStatusNoMemory still reaches Java; without it the code below would use a null record.
    try {
      record = jnibridge::HeapRecord<RM_PortLinkReConfigInfo>(kStatusNoMemory);
    } catch (const jnibridge::Fail&) {
      std::printf("\nError: Unable to allocate memory for configuration data.\n");
      std::fflush(stdout);
      throw;
    }
    // Nothing has been written to the Java list yet, so a failed read leaves it as the caller
    // passed it.
    if (const uint32_t status = RM_GetPortLinkReConfigInfo(a.host, a.port, record.get()); status != 0)
      return static_cast<jint>(status);
    // The capped count bounds the loop and is also the number given to SetConfigList, so the
    // announced size agrees with the AddLCEntry calls that follow.
    const uint32_t count = std::min<uint32_t>(record->Count, RM_LINK_CONFIG_MAX_ENTRIES);
    call.Void(list, setList,
              Args().i(static_cast<int32_t>(record->ActiveId)).i(static_cast<int32_t>(record->ConfiguredId))
                  .i(static_cast<int32_t>(count)));
    for (uint32_t i = 0; i < count; ++i) {
      const RM_LinkConfigEntry& e = record->Configs[i];
      jstring description = call.Text(Field(e.Description, sizeof e.Description));
      // The last argument is the entry's position from 0, separate from its Id, which the library
      // assigns.
      call.Void(list, addEntry, Args().i(static_cast<int32_t>(e.Id)).obj(description).i(static_cast<int32_t>(i)));
      // JNI frees local references only when the native method returns, so without this each pass
      // would leave one more behind.
      call.Drop(description);
    }
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetFwParams(JNIEnv* env, jobject, jobject host, jobject port,
                                                        jobject list) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass arrayList = call.FindClass("java/util/ArrayList");
    jmethodID add = call.Method(arrayList, "add", "(ILjava/lang/Object;)V");
    jclass paramClass = call.FindClass("FirmwareParameters");
    jmethodID ctor = call.Method(paramClass, "<init>", "()V");
    jmethodID setter = call.Method(paramClass, "setFirmwareParams", "(Ljava/lang/String;II)V");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
    call.Need(list);
    // The vector owns the memory that entries points into, so it must neither be resized nor go
    // out of scope while entries is in use.
    std::vector<uint8_t> buffer = jnibridge::ListBuffer(kFwParamEntries * sizeof(RM_FwParamEntry));
    auto* entries = reinterpret_cast<RM_FwParamEntry*>(buffer.data());
    // Works in both directions: on the way in it is the number of entries the buffer can hold, on
    // the way out the number the library reports.
    uint32_t count = kFwParamEntries;
    if (const uint32_t status = RM_GetFwParams(a.host, a.port, entries, &count); status != 0)
      return static_cast<jint>(status);
    // A reported count above the buffer's three entries would send the loop past its end.
    count = std::min<uint32_t>(count, kFwParamEntries);
    for (uint32_t i = 0; i < count; ++i) {
      jstring name = call.Text(Field(entries[i].Name, sizeof entries[i].Name));
      jobject param = call.New(paramClass, ctor);
      // The middle number is a constant 0; only the current value is taken from the library's
      // entry.
      call.Void(param, setter, Args().obj(name).i(0).i(static_cast<int32_t>(entries[i].CurrentValue)));
      // This add inserts at a position instead of appending. A list that already holds X ends up
      // as A, B, X after entries A and B.
      call.Void(list, add, Args().i(static_cast<int32_t>(i)).obj(param));
      call.Drop(name);
      // Only the local reference goes; the list keeps the object alive.
      call.Drop(param);
    }
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetFwParams(JNIEnv* env, jobject, jobject host, jobject port,
                                                        jstring name, jstring value) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, host, port);
    // The limit is the general text room, so a name longer than 16 characters is accepted here and
    // matched by its beginning, while one of 256 bytes or more is refused.
    const std::string nameText = jnibridge::FixedText(call, name, kTextRoom);
    RM_FwParamEntry entry;
    // The copy below brings no NUL and may be short: a name of 3 bytes is followed by zeros only
    // because of this.
    std::memset(&entry, 0, sizeof entry);
    // The library knows its parameters by their first 16 characters.
    std::memcpy(entry.Name, nameText.data(), std::min(nameText.size(), kFwParamNameBytes));
    const std::string valueText = jnibridge::FixedText(call, value, kTextRoom);
    // Case does not matter, so "enabled" and "ENABLED" both give 1. Every other text gives 0,
    // including "1", "true" and an empty string.
    entry.CurrentValue = strcasecmp(valueText.c_str(), "Enabled") == 0 ? 1 : 0;
    return static_cast<jint>(RM_SetFwParam(a.host, a.port, &entry));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetPriorityLevelList(JNIEnv* env, jobject, jobject host, jobject port,
                                                                 jobject info) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetPriorityLevelInfo()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    call.Method(wwn, "<init>", "()V");
    call.Method(wwn, "setWwn", "([B)V");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass arrayList = call.FindClass("java/util/ArrayList");
    jmethodID add = call.Method(arrayList, "add", "(ILjava/lang/Object;)V");
    jclass infoClass = call.FindClass("PriorityLevelInfo");
    jmethodID setCurrent = call.Method(infoClass, "setCurrentBwayPriority", "(I)V");
    jmethodID getRanges = call.Method(infoClass, "getPriorityLevelRangeList", "()Ljava/util/ArrayList;");
    jclass entryClass = call.FindClass("PriorityLevelRangeEntry");
    jmethodID ctor = call.Method(entryClass, "<init>", "()V");
    jmethodID setEntry = call.Method(entryClass, "SetPriorityLevelRangeEntry", "(BBI)V");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
    call.Need(info);
    RM_PriorityLevelList record;
    std::memset(&record, 0, sizeof record);
    if (const uint32_t status = RM_GetPriorityLevelList(a.host, a.port, &record); status != 0)
      return static_cast<jint>(status);
    // Done before the count is judged, so info already carries the current priority when a list of
    // more than three ranges ends the call with an error.
    call.Void(info, setCurrent, Args().i(static_cast<int32_t>(record.CurrentPriority)));
    if (record.Count > kPriorityRangesShown) return static_cast<jint>(kStatusError);
    // The entries go into the list that info itself returns, so nothing has to be handed back
    // afterwards.
    jobject ranges = call.Object(info, getRanges);
    // Three ranges are levels 1-3; fewer are the upper levels, from 2.
    const int32_t first = record.Count == kPriorityRangesShown ? 1 : 2;
    // With a count of 0 the loop does not run: the list stays as it was and the call still
    // succeeds.
    for (uint32_t i = 0; i < record.Count; ++i) {
      jobject entry = call.New(entryClass, ctor);
      // The second element of a range is passed first. With two ranges, the first being {0, 31},
      // the calls are (31, 0, 2) and then the second range with level 3; with three ranges the
      // levels are 1, 2 and 3.
      call.Void(entry, setEntry,
                Args().b(record.Ranges[i][1]).b(record.Ranges[i][0]).i(first + static_cast<int32_t>(i)));
      call.Void(ranges, add, Args().i(static_cast<int32_t>(i)).obj(entry));
      call.Drop(entry);
    }
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetBwayPriority(JNIEnv* env, jobject, jobject host, jobject port,
                                                            jlong priority) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniSetBwayPriority()\n", [&](Call& call) -> jint {
    const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, host, port);
    // The starting 0 is itself one of the driver types that keep the change, so it says nothing
    // after a failed read. That is why the scope test looks at typeStatus first.
    uint32_t driverType = 0;
    // A failure here does not end the call; the priority is still set, with scope 0.
    const uint32_t typeStatus = RM_GetDriverType(a.host, a.port, &driverType);
    // Drivers 0, 2 and 12 keep the change; others apply it until restart.
    const uint32_t scope =
        typeStatus == 0 && (driverType == 0 || driverType == 2 || driverType == 12) ? 1u : 0u;
    // The longest text takes 32 bytes: 15 for the prefix up to 0x, 16 hex digits and the NUL.
    char text[64];
    // The priority is written in hex without padding, so 31 becomes BwayPriority=0x1f. The cast to
    // uint64_t matches the type PRIx64 expects and prints a negative jlong as its 64-bit pattern.
    std::snprintf(text, sizeof text, "BwayPriority=0x%" PRIx64, static_cast<uint64_t>(priority));
    return static_cast<jint>(RM_SetDriverParam(a.host, a.port, text, scope));
  });
}

}  // extern "C"
