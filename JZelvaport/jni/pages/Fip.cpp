// The FIP settings of an FCoE function: the CIN-mode parameters (version,
// FC-MAP, VLAN id) and the CEE-mode FCF connection entry. A write reads
// every value it needs from the front end before it sends anything.
#include <jni.h>

#include <cstdio>
#include <cstring>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"
#include "pages/Converged.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;

// The FC-MAP prefix every fabric-provided MAC begins with.
constexpr uint8_t kFcMapPrefix[2] = {0x0E, 0xFC};

int32_t I(uint32_t v) { return static_cast<int32_t>(v); }

void DebugError(const char* text) {
  if (!jnibridge::DebugOn()) return;
  std::printf("%s", text);
  std::fflush(stdout);
}

// A member of the holder class: a missing one is described and 1002.
jmethodID Member(Call& call, jclass cls, const char* name, const char* signature) {
  return call.DescribedMethod(cls, name, signature);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetFip(JNIEnv* env, jobject, jobject host, jobject port, jobject info) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    auto fip = jnibridge::HeapRecord<RM_CnaFipParams>(kStatusAllocationFailed);
    auto fcf = jnibridge::HeapRecord<RM_FcfConnectList>(kStatusAllocationFailed);
    jclass holder = call.FindClass("ZtFcoeFipInfo");
    jclass wwn = call.FindClass("Wwn");
    jmethodID setter = Member(call, holder, "SetFcoeFipInfo", "(IIIIIII[B[BI)V");
    jmethodID getWwnByte = Member(call, wwn, "getWwnByte", "(I)B");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
    call.Need(info);

    if (const uint32_t status = RM_CNA_FCOE_GetFIPParams(a.host, a.port, fip.get()); status != 0) {
      DebugError(" Error in get CEE and CIN Params invocation ");
      return I(status);
    }
    uint8_t fabric[8] = {}, sw[8] = {};
    uint32_t ceeVlan = 0, ceeValid = 0, ceeFlags = 0, ceeVersion = 0;
    const uint32_t fcfStatus = RM_CNA_FCOE_GetFCFConnectList(a.host, a.port, fcf.get());
    if (fcfStatus != 0) {
      DebugError(" Error in get FCF Params invocation ");
    } else {
      const RM_FcfConnectEntry& e = fcf->Entry;
      std::memcpy(fabric, e.FabricName, 8);
      std::memcpy(sw, e.SwitchName, 8);
      ceeVlan = e.VlanId;
      ceeValid = (e.Flags & RM_FCF_FLAG_VLAN_VALID) != 0 ? 1 : 0;
      ceeFlags = e.Flags;
      ceeVersion = fcf->CeeVersion;
    }
    jbyteArray fabricArray = call.Bytes(fabric, 8);
    jbyteArray switchArray = call.Bytes(sw, 8);
    call.Void(info, setter,
              Args().i(fip->Version).i(I(ceeVersion)).i(fip->FcMap[2]).i(fip->VlanId).i(1).i(I(ceeVlan))
                  .i(I(ceeValid)).obj(fabricArray).obj(switchArray).i(I(ceeFlags)));
    return I(fcfStatus);
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetFip(JNIEnv* env, jobject, jobject host, jobject port, jobject info) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    auto fip = jnibridge::HeapRecord<RM_CnaFipParams>(kStatusAllocationFailed);
    auto entry = jnibridge::HeapRecord<RM_FcfConnectEntry>(kStatusAllocationFailed);
    auto fcf = jnibridge::HeapRecord<RM_FcfConnectList>(kStatusAllocationFailed);
    jclass holder = call.FindClass("ZtFcoeFipInfo");
    jclass wwn = call.FindClass("Wwn");
    jmethodID getFabric = Member(call, holder, "getFabricNameByte", "(I)B");
    jmethodID getSwitch = Member(call, holder, "getSwitchNameByte", "(I)B");
    jmethodID getCeeVlan = Member(call, holder, "getCEEVlanId", "()I");
    jmethodID getCeeValid = Member(call, holder, "getCEEVlanIDValid", "()I");
    jmethodID getCeeVersion = Member(call, holder, "getCeeVersion", "()I");
    jmethodID getFcMap = Member(call, holder, "getFcMap", "()I");
    jmethodID getVersion = Member(call, holder, "getVersion", "()I");
    jmethodID getCinVlan = Member(call, holder, "getCINVlanId", "()I");
    Member(call, holder, "getCINVlanIDValid", "()I");
    jmethodID getCeeFlags = Member(call, holder, "getCeeFlags", "()I");
    jmethodID ceeChanged = Member(call, holder, "getCeeChangedFlag", "()Z");
    jmethodID cinChanged = Member(call, holder, "getCinChangedFlag", "()Z");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
    call.Need(info);

    const bool writeCee = call.Bool(info, ceeChanged);
    if (writeCee) {
      entry->VlanId = static_cast<uint16_t>(call.Int(info, getCeeVlan));
      const auto flags = static_cast<uint32_t>(call.Int(info, getCeeFlags));
      entry->Flags = call.Int(info, getCeeValid) == 1 ? flags | RM_FCF_FLAG_VLAN_VALID
                                                      : (flags & 0xFFu) & ~uint32_t{RM_FCF_FLAG_VLAN_VALID};
      for (jint i = 0; i < 8; ++i) {
        entry->FabricName[i] = static_cast<uint8_t>(call.env()->CallByteMethod(info, getFabric, i));
        call.Check();
        entry->SwitchName[i] = static_cast<uint8_t>(call.env()->CallByteMethod(info, getSwitch, i));
        call.Check();
      }
      std::memcpy(&fcf->Entry, entry.get(), sizeof fcf->Entry);
      fcf->CeeVersion = static_cast<uint8_t>(call.Int(info, getCeeVersion));
      fcf->EntryCount = 1;
    }
    const bool writeCin = call.Bool(info, cinChanged);
    if (writeCin) {
      fip->VlanId = static_cast<uint16_t>(call.Int(info, getCinVlan));
      fip->FcMap[0] = kFcMapPrefix[0];
      fip->FcMap[1] = kFcMapPrefix[1];
      fip->FcMap[2] = static_cast<uint8_t>(call.Int(info, getFcMap));
      fip->VlanValid = 1;
      fip->Version = static_cast<uint8_t>(call.Int(info, getVersion));
    }

    bool fcfFailed = false;
    if (writeCee && RM_CNA_FCOE_SetFCFConnectList(a.host, a.port, fcf.get()) != 0) {
      DebugError(" Error in set FCF Params invocation ");
      fcfFailed = true;
    }
    if (writeCin) {
      if (const uint32_t status = RM_CNA_FCOE_SetFIPParams(a.host, a.port, fip.get()); status != 0) {
        DebugError(" Error in set FIP Params invocation ");
        return I(status);
      }
    }
    return fcfFailed ? I(kStatusFcfWriteFailed) : 0;
  });
}

}  // extern "C"
