// Channel management of a converged adapter: its channel type and state,
// the channel table of a port, and the changes the front end makes to the
// channels (each kind of change written once, with its selector). In test
// mode the records come from the data set, where the LPVID and bandwidth
// changes also go.
#include <jni.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"
#include "pages/Converged.h"
#include "pages/TestMode.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;

constexpr uint32_t kTypeVnic1 = 2;
constexpr uint32_t kTypeUfp = 4;
constexpr uint32_t kAvailableTypeBits = 0x3F;
constexpr uint32_t kNoBandwidth = UINT32_MAX;  // -1 from the front end: leave the limit

int32_t I(uint32_t v) { return static_cast<int32_t>(v); }

uint32_t Entries(const RM_ChannelMgmtPortInfo& table) {
  return std::min<uint32_t>(table.Count, RM_CHANNEL_MAX_ENTRIES);
}

// Both records of the port: from the data set in test mode, else the
// library's (a failing read is the method's result).
uint32_t ReadRecords(const jnibridge::Addresses& a, bool testMode, RM_ChannelMgmtCNAInfo* adapter,
                     RM_ChannelMgmtPortInfo* table, bool wantTable) {
  if (testMode) {
    jnibridge::testmode::ReadChannels(a.port.wwn, adapter, table);
    return 0;
  }
  if (const uint32_t status = RM_GetChannelMgmtCNAInfo(a.host, a.port, adapter); status != 0) return status;
  if (!wantTable) return 0;
  return RM_GetChannelMgmtPortInfo(a.host, a.port, table);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetChannelInfo(JNIEnv* env, jobject, jobject host, jobject port,
                                                           jobject info, jboolean adapterOnly) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetChannelInfo()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID wwnNew = call.Method(wwn, "<init>", "()V");
    jmethodID setWwn = call.Method(wwn, "setWwn", "([B)V");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass mac = call.FindClass("Mac");
    call.Method(mac, "getMacByte", "(I)B");
    jclass arrayList = call.FindClass("java/util/ArrayList");
    call.Method(arrayList, "<init>", "()V");
    jmethodID add = call.Method(arrayList, "add", "(ILjava/lang/Object;)V");
    jclass infoClass = call.FindClass("ChannelInfo");
    jmethodID setInfo = call.Method(infoClass, "setChannelInfo", "(IIIII)V");
    jmethodID getList = call.Method(infoClass, "getChannelList", "()Ljava/util/ArrayList;");
    jclass entryClass = call.FindClass("ChannelEntry");
    jmethodID entryNew = call.Method(entryClass, "<init>", "()V");
    call.Method(entryClass, "getAddress", "()LWwn;");
    jmethodID setUmc = call.Method(entryClass, "SetUMCChannelEntry", "(IILWwn;IIII)V");
    jmethodID setVnic = call.Method(entryClass, "SetVNICChannelEntry", "(IILWwn;ILjava/lang/String;IIII)V");
    jmethodID setUfp = call.Method(entryClass, "SetUFPChannelEntry", "(IILWwn;ILjava/lang/String;III)V");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
    call.Need(info);

    const bool testMode = jnibridge::testmode::On();
    RM_ChannelMgmtCNAInfo adapter;
    auto table = jnibridge::HeapRecord<RM_ChannelMgmtPortInfo>(kStatusAllocationFailed);
    std::memset(&adapter, 0, sizeof adapter);
    if (const uint32_t status = ReadRecords(a, testMode, &adapter, table.get(), adapterOnly != JNI_TRUE);
        status != 0)
      return I(status);
    call.Void(info, setInfo,
              Args().i(I(adapter.CurrentType)).i(I(adapter.ConfiguredType)).i(I(adapter.ConfiguredState))
                  .i(I(adapter.CurrentState)).i(I(adapter.AvailableTypes & kAvailableTypeBits)));
    if (adapterOnly == JNI_TRUE) return 0;
    const uint32_t count = Entries(*table);
    if (count == 0) return I(kStatusError);

    jobject list = call.Object(info, getList);
    for (uint32_t i = 0; i < count; ++i) {
      const RM_ChannelEntry& e = table->Entries[i];
      jobject address = call.New(wwn, wwnNew);
      uint8_t bytes[8] = {};
      std::memcpy(bytes, e.MacAddress, 6);
      jbyteArray array = call.Bytes(bytes, 8);
      call.Void(address, setWwn, Args().obj(array));
      jstring name = call.Text(std::string_view(e.Name, sizeof e.Name));
      jobject entry = call.New(entryClass, entryNew);
      const int32_t link = e.LogicalLinkStatus == 1 ? 1 : 0;
      Args args;
      args.i(I(e.FunctionNumber)).i(I(e.FunctionType)).obj(address).i(link);
      if (adapter.ConfiguredType == kTypeVnic1) {
        args.obj(name).i(I(e.InnerVlanId)).i(I(e.Lpvid)).i(I(e.BandwidthMin)).i(I(e.BandwidthMax));
        call.Void(entry, setVnic, args);
      } else if (adapter.ConfiguredType == kTypeUfp) {
        args.obj(name).i(I(e.Lpvid)).i(I(e.BandwidthMin)).i(I(e.BandwidthMax));
        call.Void(entry, setUfp, args);
      } else {
        args.i(I(e.Lpvid)).i(I(e.BandwidthMin)).i(I(e.BandwidthMax));
        call.Void(entry, setUmc, args);
      }
      call.Void(list, add, Args().i(I(i)).obj(entry));
      for (jobject local : {address, static_cast<jobject>(array), static_cast<jobject>(name), entry})
        call.Drop(local);
    }
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetChannelMgmtState(JNIEnv* env, jobject, jobject host, jobject port,
                                                                jobject stateArg, jobject typeArg) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass genericInt = call.FindClass("GenericInt");
    jmethodID getValue = call.Method(genericInt, "getValue", "()I");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
    const auto state = static_cast<uint32_t>(call.Int(stateArg, getValue));
    const auto type = static_cast<uint32_t>(call.Int(typeArg, getValue));
    RM_ChannelMgmtCNAInfo adapter;
    std::memset(&adapter, 0, sizeof adapter);
    if (const uint32_t status = RM_GetChannelMgmtCNAInfo(a.host, a.port, &adapter); status != 0) return I(status);
    if (adapter.ConfiguredState == state && adapter.ConfiguredType == type) return 0;
    adapter.ConfiguredState = state;
    adapter.ConfiguredType = type;
    return I(RM_SetChannelMgmtCNAInfo(a.host, a.port, &adapter));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetChannelInfo(JNIEnv* env, jobject, jobject host, jobject port,
                                                           jobject info, jint version, jboolean restrictedArg) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniSetChannelInfo()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    call.Method(wwn, "<init>", "()V");
    call.Method(wwn, "setWwn", "([B)V");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass mac = call.FindClass("Mac");
    call.Method(mac, "getMacByte", "(I)B");
    jclass arrayList = call.FindClass("java/util/ArrayList");
    jmethodID get = call.Method(arrayList, "get", "(I)Ljava/lang/Object;");
    jmethodID size = call.Method(arrayList, "size", "()I");
    jclass infoClass = call.FindClass("ChannelInfo");
    jmethodID getList = call.Method(infoClass, "getChannelList", "()Ljava/util/ArrayList;");
    jclass entryClass = call.FindClass("ChannelEntry");
    jmethodID getType = call.Method(entryClass, "getFunctionType", "()I");
    jmethodID getNumber = call.Method(entryClass, "getFunctionNumber", "()I");
    jmethodID getLink = call.Method(entryClass, "getLogicalLinkStatus", "()I");
    jmethodID getLpvid = call.Method(entryClass, "getLpvid", "()I");
    jmethodID getInner = call.Method(entryClass, "getInnerVlanID", "()I");
    jmethodID getMin = call.Method(entryClass, "getBandwidthMinimumInt", "()I");
    jmethodID getMax = call.Method(entryClass, "getBandwidthMaximumInt", "()I");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
    call.Need(info);

    const bool testMode = jnibridge::testmode::On();
    const bool restricted = restrictedArg == JNI_TRUE;
    RM_ChannelMgmtCNAInfo adapter;
    auto table = jnibridge::HeapRecord<RM_ChannelMgmtPortInfo>(kStatusAllocationFailed);
    std::memset(&adapter, 0, sizeof adapter);
    if (const uint32_t status = ReadRecords(a, testMode, &adapter, table.get(), true); status != 0)
      return I(status);
    uint32_t count = Entries(*table);
    if (count == 0) return I(kStatusError);
    table->Count = count;

    jobject list = call.Object(info, getList);
    const jint listSize = call.Int(list, size);
    if (count > static_cast<uint32_t>(std::max<jint>(listSize, 0))) return I(kStatusInvalidArgument);

    uint32_t changed = 0;
    for (jint k = 0; k < listSize; ++k) {
      jobject entry = jnibridge::ObjectAt(call, list, get, k, entryClass);
      const auto type = static_cast<uint32_t>(call.Int(entry, getType));
      const auto number = static_cast<uint32_t>(call.Int(entry, getNumber));
      const auto link = static_cast<uint32_t>(call.Int(entry, getLink));
      const auto lpvid = static_cast<uint32_t>(call.Int(entry, getLpvid));
      const auto inner = static_cast<uint32_t>(call.Int(entry, getInner));
      const auto minimum = static_cast<uint32_t>(call.Int(entry, getMin));
      const auto maximum = static_cast<uint32_t>(call.Int(entry, getMax));
      call.Drop(entry);

      RM_ChannelEntry* e = nullptr;
      for (uint32_t i = 0; i < count && e == nullptr; ++i)
        if (table->Entries[i].FunctionNumber == number) e = &table->Entries[i];
      if (e == nullptr) {
        // The table has room for 16 channels: a 17th is refused whole.
        if (count == RM_CHANNEL_MAX_ENTRIES) return I(kStatusInvalidArgument);
        e = &table->Entries[count];
        std::memset(e, 0, sizeof *e);
        e->FunctionNumber = number;
        table->Count = ++count;
      }
      if (version > 0 && !restricted && e->FunctionType != type) {
        e->FunctionType = type;
        changed |= RM_CHANNEL_SET_TYPE;
      }
      if (!restricted && e->LogicalLinkStatus != link) {
        e->LogicalLinkStatus = link;
        changed |= RM_CHANNEL_SET_LINK;
      }
      if (e->Lpvid != lpvid) {
        e->Lpvid = lpvid;
        changed |= RM_CHANNEL_SET_LPVID;
      }
      if (e->InnerVlanId != inner) {
        e->InnerVlanId = inner;
        changed |= RM_CHANNEL_SET_INNER_VLAN;
      }
      if (minimum != kNoBandwidth && e->BandwidthMin != minimum) {
        e->BandwidthMin = minimum;
        changed |= RM_CHANNEL_SET_BANDWIDTH;
      }
      // A new maximum keeps the minimum the table holds now.
      if (maximum != kNoBandwidth && e->BandwidthMax != maximum) {
        e->BandwidthMax = maximum;
        changed |= RM_CHANNEL_SET_BANDWIDTH;
      }
    }

    uint32_t status = 0;
    for (uint32_t kind : {RM_CHANNEL_SET_TYPE, RM_CHANNEL_SET_LINK, RM_CHANNEL_SET_LPVID, RM_CHANNEL_SET_INNER_VLAN,
                          RM_CHANNEL_SET_BANDWIDTH}) {
      if ((changed & kind) == 0) continue;
      table->Selector = kind;
      if (testMode && (kind == RM_CHANNEL_SET_LPVID || kind == RM_CHANNEL_SET_BANDWIDTH)) {
        jnibridge::testmode::WriteChannels(a.port.wwn, *table);
        status = 0;
        continue;
      }
      status = RM_SetChannelMgmtPortInfo(a.host, a.port, table.get());
      if (status != 0) return I(status);
    }
    return I(status);
  });
}

}  // extern "C"
