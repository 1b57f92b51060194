// Maintenance views of a port that the library reads: the PCI registers of
// its function, the flash load list and the wakeup parameters, the loop
// map, and the beacon. Each copies one record into Java objects; a list's
// count is never trusted past the record's room.
#include <jni.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "pages/StorageSupport.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;
using jnibridge::ReadAddresses;

uint16_t U16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::string_view Field(const char* field, size_t n) { return std::string_view(field, n); }

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniReadPciRegisters(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                             jobject registers) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniReadPciRegisters()\n", [&](Call& call) -> jint {
    const jnibridge::WwnMethods wwn = jnibridge::LookUpWwnMethods(call);
    jclass pci = call.FindClass("PciRegisters");
    jmethodID setter = call.Method(pci, "SetPciRegisters", "(IIIIBBBBBBBB[IIIIIBBBBB[II)V");
    call.NewBytes(8);
    const jnibridge::Addresses a = ReadAddresses(call, wwn.getWwnByte, hostArg, portArg);
    call.Need(registers);

    RM_PciRegistersV2 record;
    std::memset(&record, 0, sizeof record);
    if (const uint32_t status = RM_DiagReadPCIRegistersV2(a.host, a.port, &record); status != 0)
      return static_cast<jint>(status);
    const uint8_t* d = record.Data;
    uint32_t bars[6], words[63];
    for (int i = 0; i < 6; ++i) bars[i] = U32(d + 16 + 4 * i);
    for (int i = 0; i < 63; ++i) words[i] = U32(d + 64 + 4 * i);
    jintArray barArray = call.Ints(bars, 6);
    jintArray wordArray = call.Ints(words, 63);
    Args args;
    for (int at : {0, 2, 4, 6}) args.i(U16(d + at));
    for (int at = 8; at < 16; ++at) args.b(d[at]);
    args.obj(barArray).i(static_cast<int32_t>(U32(d + 40))).i(U16(d + 44)).i(U16(d + 46));
    args.i(static_cast<int32_t>(U32(d + 48))).b(d[52]);
    for (int at = 60; at < 64; ++at) args.b(d[at]);
    args.obj(wordArray).i(static_cast<int32_t>(record.Kind));
    call.Void(registers, setter, args);
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetLoadListParams(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                              jobject list) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    const jnibridge::EntryListMethods m = jnibridge::LookUpEntryList(
        call, "LoadListParamsEntry", "SetLoadListParamsEntry",
        "(IIII[ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V");
    const jnibridge::Addresses a = ReadAddresses(call, m.getWwnByte, hostArg, portArg);
    call.Need(list);

    RM_LoadList record;
    std::memset(&record, 0, sizeof record);
    if (const uint32_t status = RM_DiagGetLoadListParams(a.host, a.port, &record); status != 0)
      return static_cast<jint>(status);
    const uint32_t count = std::min<uint32_t>(record.Count, RM_LOAD_LIST_MAX_ENTRIES);
    for (uint32_t i = 0; i < count; ++i) {
      const RM_LoadListEntry& e = record.Entries[i];
      jobject entry = call.New(m.entry, m.ctor);
      jstring type = call.Text(Field(e.ProgramType, sizeof e.ProgramType));
      jstring description = call.Text(Field(e.Description, sizeof e.Description));
      jstring revision = call.Text(Field(e.Revision, sizeof e.Revision));
      jintArray image = call.Ints(e.Image, 2);
      call.Void(entry, m.setter,
                Args().i(static_cast<int32_t>(e.Start)).i(static_cast<int32_t>(e.Length))
                    .i(static_cast<int32_t>(e.Next)).i(static_cast<int32_t>(e.Previous)).obj(image).obj(type)
                    .obj(description).obj(revision).i(static_cast<int32_t>(e.WakeupImage)));
      call.Void(list, m.add, Args().i(static_cast<int32_t>(i)).obj(entry));
      for (jobject local : {static_cast<jobject>(entry), static_cast<jobject>(type),
                            static_cast<jobject>(description), static_cast<jobject>(revision),
                            static_cast<jobject>(image)})
        call.Drop(local);
    }
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetWakeupParams(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                            jobject params) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    const jnibridge::WwnMethods wwn = jnibridge::LookUpWwnMethods(call);
    jclass wakeup = call.FindClass("WakeupParams");
    jmethodID setter = call.Method(wakeup, "SetWakeupParams", "([II[I[I[I[I[I[II)V");
    call.NewBytes(8);
    const jnibridge::Addresses a = ReadAddresses(call, wwn.getWwnByte, hostArg, portArg);
    call.Need(params);

    RM_WakeupParams r;
    std::memset(&r, 0, sizeof r);
    if (const uint32_t status = RM_DiagGetWakeupParams(a.host, a.port, &r); status != 0)
      return static_cast<jint>(status);
    Args args;
    args.obj(call.Ints(r.InitialLoad, 2)).i(static_cast<int32_t>(r.Flags));
    for (const uint32_t* pair : {r.BootBios, r.Sli1, r.Sli2, r.Sli3, r.Sli4, r.ExpansionRom})
      args.obj(call.Ints(pair, 2));
    args.i(static_cast<int32_t>(r.HasExpansionRom));
    call.Void(params, setter, args);
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetLoopMap(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                       jobject list) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    const jnibridge::EntryListMethods m = jnibridge::LookUpEntryList(call, "LoopMapEntry", "SetLoopMapEntry", "(BB)V");
    const jnibridge::Addresses a = ReadAddresses(call, m.getWwnByte, hostArg, portArg);
    call.Need(list);

    RM_LoopMap record;
    std::memset(&record, 0, sizeof record);
    if (const uint32_t status = RM_DiagGetLoopMap(a.host, a.port, &record); status != 0)
      return static_cast<jint>(status);
    const uint32_t count = std::min<uint32_t>(record.Count, RM_LOOP_MAP_MAX_ENTRIES);
    for (uint32_t i = 0; i < count; ++i) {
      jobject entry = call.New(m.entry, m.ctor);
      call.Void(entry, m.setter, Args().b(record.Entries[i].Type).b(record.Entries[i].Alpa));
      call.Void(list, m.add, Args().i(static_cast<int32_t>(i)).obj(entry));
      call.Drop(entry);
    }
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniChangeBeaconState(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                              jobject state) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass genericInt = call.FindClass("GenericInt");
    jmethodID getValue = call.Method(genericInt, "getValue", "()I");
    const jnibridge::Addresses a = ReadAddresses(call, getWwnByte, hostArg, portArg);
    const auto value = static_cast<uint32_t>(call.Int(state, getValue));
    return static_cast<jint>(RM_DiagBeacon(a.host, a.port, value));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetBeaconState(JNIEnv* env, jobject, jobject hostArg, jobject portArg,
                                                           jobject state) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass genericInt = call.FindClass("GenericInt");
    jmethodID setValue = call.Method(genericInt, "setValue", "(I)V");
    const jnibridge::Addresses a = ReadAddresses(call, getWwnByte, hostArg, portArg);
    call.Need(state);
    uint32_t value = 0;
    if (const uint32_t status = RM_DiagBeaconState(a.host, a.port, &value); status != 0)
      return static_cast<jint>(status);
    call.Void(state, setValue, Args().i(static_cast<int32_t>(value)));
    return 0;
  });
}

}  // extern "C"
