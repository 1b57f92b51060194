// The DCB settings of a converged port: whether it has DCB, its operational
// and configured LLDP, DCBX, PFC, priority-group, TLV and QCN settings, and
// the write of each configured section the front end marked as modified
// (each write's status goes to its section's commit status).
#include <jni.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"
#include "pages/Converged.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;
using jnibridge::Fail;

constexpr jint kMacAddressedType = 3;
constexpr jint kTlvWritten = 2;  // entries 0 and 1 of the front end's table

int32_t I(uint32_t v) { return static_cast<int32_t>(v); }
bool On(uint32_t v) { return v != 0; }

// The port's eight bytes: through getMac for a port addressed by MAC.
HBA_WWN ReadPort(Call& call, jobject port, jint adapterType, jmethodID getWwnByte, jmethodID getMac,
                 jmethodID getMacByte) {
  if (adapterType != kMacAddressedType) return call.Wwn(port, getWwnByte);
  jobject mac = call.Object(port, getMac);
  return call.Wwn(mac, getMacByte);
}

void TraceFeature(const char* what, const RM_CeeFeature& f) {
  jnibridge::Trace(" JNI: %s feature=%u enabled=%u willing=%u advertise=%u error=%u sync=%u\n", what, f.featureName,
                   f.bEnabled, f.bWilling, f.bAdvertise, f.bError, f.bSync);
}

// A CeeFeatureInfo of the section's head; null when the class or its
// constructor is missing.
jobject FeatureObject(Call& call, const RM_CeeFeature& f) {
  JNIEnv* env = call.env();
  jclass cls = env->FindClass("CeeFeatureInfo");
  if (cls == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  jmethodID ctor = env->GetMethodID(cls, "<init>", "(IZZZZZ)V");
  if (ctor == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  return call.New(cls, ctor,
                  Args().i(I(f.featureName)).z(On(f.bEnabled)).z(On(f.bWilling)).z(On(f.bAdvertise)).z(On(f.bSync))
                      .z(On(f.bError)));
}

// A section's head from its CeeFeatureInfo.
void ReadFeature(Call& call, jobject feature, RM_CeeFeature* f) {
  jclass cls = call.FindClass("CeeFeatureInfo");
  jmethodID getName = call.Method(cls, "getFeatureName", "()I");
  jmethodID isEnabled = call.Method(cls, "isEnabled", "()Z");
  jmethodID isWilling = call.Method(cls, "isWilling", "()Z");
  jmethodID isAdvertise = call.Method(cls, "isAdvertise", "()Z");
  jmethodID isSync = call.Method(cls, "isSync", "()Z");
  jmethodID isError = call.Method(cls, "isError", "()Z");
  f->featureName = static_cast<uint32_t>(call.Int(feature, getName));
  f->bEnabled = call.Bool(feature, isEnabled);
  f->bWilling = call.Bool(feature, isWilling);
  f->bAdvertise = call.Bool(feature, isAdvertise);
  f->bError = call.Bool(feature, isError);
  f->bSync = call.Bool(feature, isSync);
}

// A section's conversion: 0, or the lookup failure (1000, 1001) that keeps
// the section from being written. Other failures end the method.
template <class Body>
uint32_t Convert(Body&& body) {
  try {
    body();
    return 0;
  } catch (const Fail& fail) {
    if (fail.status == kStatusJniClassSetup || fail.status == kStatusJniMethodSetup) return fail.status;
    throw;
  }
}

// The eight words of an int list, as far as it goes.
void ReadWords(Call& call, jintArray list, uint32_t* words) {
  call.Need(list);
  JNIEnv* env = call.env();
  const jsize n = std::min<jsize>(env->GetArrayLength(list), 8);
  jint values[8] = {};
  env->GetIntArrayRegion(list, 0, n, values);
  call.Check();
  for (jsize i = 0; i < n; ++i) words[i] = static_cast<uint32_t>(values[i]);
}

struct DcbClasses {
  jclass pg, pfc, tlv, qcn, lldp, dcbx;
  jmethodID pgNew, pfcNew, tlvNew, qcnNew, lldpNew, dcbxNew;
};

jobject PfcObject(Call& call, const DcbClasses& c, const RM_PfcParams& pfc, const char* what) {
  jnibridge::Trace(" JNI: %s priorities=0x%x\n", what, pfc.pPriorityBitmap);
  TraceFeature(what, pfc.Feature);
  jobject feature = FeatureObject(call, pfc.Feature);
  return call.New(c.pfc, c.pfcNew, Args().obj(feature).obj(jnibridge::BitmapList(call, pfc.pPriorityBitmap)));
}

jobjectArray TlvArray(Call& call, const DcbClasses& c, const RM_TlvTable& table, const char* what) {
  TraceFeature(what, table.Feature);
  jobjectArray array = call.env()->NewObjectArray(RM_CEE_TLV_ENTRIES, c.tlv, nullptr);
  if (array == nullptr) {
    call.env()->ExceptionClear();
    jnibridge::Throw(kStatusJniObjectAlloc);
  }
  for (jsize i = 0; i < static_cast<jsize>(RM_CEE_TLV_ENTRIES); ++i) {
    const RM_TlvEntry& e = table.Entries[i];
    if (e.protocolId == 0) continue;
    jnibridge::Trace(" JNI: %s[%d] selector=%u id=0x%x priorities=0x%x\n", what, static_cast<int>(i),
                     e.protocolSelector, e.protocolId, e.priorityBitmap);
    jobject feature = FeatureObject(call, table.Feature);
    jobject tlv = call.New(c.tlv, c.tlvNew,
                           Args().obj(feature).i(I(e.protocolSelector)).i(I(e.protocolId))
                               .obj(jnibridge::BitmapList(call, e.priorityBitmap)));
    call.env()->SetObjectArrayElement(array, i, tlv);
    call.Check();
  }
  return array;
}

jobject PgObject(Call& call, const DcbClasses& c, const RM_PgParams& pg, const char* what) {
  TraceFeature(what, pg.Feature);
  jnibridge::Trace(" JNI: %s max groups=%u pg15=0x%x\n", what, pg.maxSupportedPg, pg.pg15Bitmap);
  jobject feature = FeatureObject(call, pg.Feature);
  jintArray bandwidth = call.Ints(pg.bandwidth, RM_CEE_PRIORITY_GROUPS);
  JNIEnv* env = call.env();
  jclass row = call.FindClass("[I");
  jobjectArray matrix = env->NewObjectArray(RM_CEE_PRIORITY_GROUPS, row, nullptr);
  if (matrix == nullptr) {
    env->ExceptionClear();
    jnibridge::Throw(kStatusJniObjectAlloc);
  }
  for (jsize g = 0; g < RM_CEE_PRIORITY_GROUPS; ++g) {
    jintArray list = jnibridge::BitmapList(call, pg.priorityBitmap[g]);
    env->SetObjectArrayElement(matrix, g, list);
    call.Check();
    call.Drop(list);
  }
  return call.New(c.pg, c.pgNew,
                  Args().obj(feature).obj(matrix).obj(jnibridge::BitmapList(call, pg.pg15Bitmap)).obj(bandwidth)
                      .i(I(pg.maxSupportedPg)));
}

jobject QcnObject(Call& call, const DcbClasses& c, const RM_QcnSettings& q, const char* what) {
  TraceFeature(what, q.Feature);
  jobject feature = FeatureObject(call, q.Feature);
  return call.New(c.qcn, c.qcnNew,
                  Args().obj(feature).obj(jnibridge::BitmapList(call, q.cnpvBitmap))
                      .obj(jnibridge::BitmapList(call, q.readyBitmap)));
}

// Features 439 and 445 both 1: the port has QCN settings. The status of
// the last query made; '*has' only when both read 1.
uint32_t QcnFeature(const jnibridge::Addresses& a, bool* has) {
  *has = false;
  uint32_t value = 0;
  uint32_t status = RM_GetHBAFeature(a.host, a.port, kFeatureQcnGeneration, &value);
  if (status != 0 || value != 1) return status;
  value = 0;
  status = RM_GetHBAFeature(a.host, a.port, kFeatureQcnSettings, &value);
  *has = status == 0 && value == 1;
  return status;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetCnaDcbAvailability(JNIEnv* env, jobject, jobject host, jobject port,
                                                                  jobject answer) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetCnaDcbAvailability()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jclass genericInt = call.FindClass("GenericInt");
    jmethodID setValue = call.Method(genericInt, "setValue", "(I)V");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
    call.Need(answer);
    RM_DcbxPortVars vars;
    std::memset(&vars, 0, sizeof vars);
    const uint32_t status = RM_CNA_GetDcbxPortVars(a.host, a.port, &vars);
    const bool available = status == 0 && vars.dcbxEnabledFlag != UINT32_MAX;
    // Whatever the library answered, the page learns only yes or no.
    call.Void(answer, setValue, Args().i(available ? 1 : 0));
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetCnaCeeInfo(JNIEnv* env, jobject, jobject host, jobject port,
                                                          jobject info, jint adapterType, jboolean defaults) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetCnaCeeInfo()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jmethodID getMac = call.Method(wwn, "getMac", "()LMac;");
    jclass mac = call.FindClass("Mac");
    jmethodID getMacByte = call.Method(mac, "getMacByte", "(I)B");
    jclass cee = call.FindClass("CnaCeeInfo");
    jmethodID setCee = call.Method(cee, "setCnaCeeInfo",
                                   "(LCeeLLDPInfo;LCeeDCBXInfo;LCeePFCInfo;LCeePFCInfo;[LCeeTLVInfo;[LCeeTLVInfo;"
                                   "LCeePriorityGroup;LCeePriorityGroup;LCeeQCNInfo;LCeeQCNInfo;)V");
    DcbClasses c{};
    c.pg = call.FindClass("CeePriorityGroup");
    c.pgNew = call.Method(c.pg, "<init>", "(LCeeFeatureInfo;[[I[I[II)V");
    c.pfc = call.FindClass("CeePFCInfo");
    c.pfcNew = call.Method(c.pfc, "<init>", "(LCeeFeatureInfo;[I)V");
    c.tlv = call.FindClass("CeeTLVInfo");
    c.tlvNew = call.Method(c.tlv, "<init>", "(LCeeFeatureInfo;II[I)V");
    c.qcn = call.FindClass("CeeQCNInfo");
    c.qcnNew = call.Method(c.qcn, "<init>", "(LCeeFeatureInfo;[I[I)V");
    c.lldp = call.FindClass("CeeLLDPInfo");
    c.lldpNew = call.Method(c.lldp, "<init>", "(ZZZZZZ)V");
    c.dcbx = call.FindClass("CeeDCBXInfo");
    c.dcbxNew = call.Method(c.dcbx, "<init>", "(ZIII)V");
    const RM_HostAddr hostAddr = call.Host(host, getWwnByte);
    const jnibridge::Addresses a{hostAddr, ReadPort(call, port, adapterType, getWwnByte, getMac, getMacByte)};
    call.Need(info);

    auto params = jnibridge::HeapRecord<RM_CeeParams>(kStatusAllocationFailed);
    if (defaults == JNI_TRUE) {
      params->getDefaults = 1;
      jnibridge::Trace(" JNI: Java_MgmtcoreJni_JniGetCnaCeeInfo()->Getting CEE Defaults\n");
    }
    const uint32_t status = RM_CNA_GetCEE_Params(a.host, a.port, params.get());
    jnibridge::Trace(" JNI: Java_MgmtcoreJni_JniGetCnaCeeInfo()->RM_CNA_GetCEE_Params status===%d...\n",
                     static_cast<int>(status));
    if (status != 0) return I(kStatusError);

    // Room for every object of the page (15 TLVs of each table and their parts).
    call.Reserve(160);
    jobject qcnOper = nullptr, qcnConf = nullptr;
    bool hasQcn = false;
    if (QcnFeature(a, &hasQcn) != 0) return I(kStatusError);
    if (hasQcn) {
      auto qcn = jnibridge::HeapRecord<RM_QcnParams>(kStatusAllocationFailed);
      const uint32_t qcnStatus = RM_CNA_GetQCN_Params(a.host, a.port, qcn.get());
      jnibridge::Trace("JNI: Java_MgmtcoreJni_JniGetCnaCeeInfo()->RM_CNA_GetQCN_Params status===%d\n",
                       static_cast<int>(qcnStatus));
      if (qcnStatus != 0) return I(kStatusError);
      qcnOper = QcnObject(call, c, qcn->Operational, "QCN operational");
      qcnConf = QcnObject(call, c, qcn->Configured, "QCN configured");
    }

    const RM_LldpParams& l = params->Lldp;
    jnibridge::Trace(" JNI: LLDP tx=%u rx=%u portdesc=%u sysdesc=%u sysname=%u syscap=%u\n", l.transmitFlag,
                     l.bRxState, l.bTxPortDescTLV, l.bTxSysDescTLV, l.bTxSysNameTLV, l.bTxSysCapTLV);
    jobject lldp = call.New(c.lldp, c.lldpNew,
                            Args().z(On(l.transmitFlag)).z(On(l.bTxPortDescTLV)).z(On(l.bTxSysDescTLV))
                                .z(On(l.bTxSysNameTLV)).z(On(l.bTxSysCapTLV)).z(On(l.bRxState)));
    const RM_DcbxPortVars& d = params->DcbxPortVars;
    jnibridge::Trace(" JNI: DCBX enabled=%u mode=%u version=%u max=%u\n", d.dcbxEnabledFlag, d.dcbxMode, d.nOpVersion,
                     d.nMaxVersion);
    jobject dcbx = call.New(c.dcbx, c.dcbxNew,
                            Args().z(On(d.dcbxEnabledFlag)).i(I(d.dcbxMode)).i(I(d.nOpVersion)).i(I(d.nMaxVersion)));
    jobject pfcOper = PfcObject(call, c, params->PfcOperational, "PFC operational");
    jobject pfcConf = PfcObject(call, c, params->PfcConfigured, "PFC configured");
    jobjectArray tlvOper = TlvArray(call, c, params->TlvOperational, "TLV operational");
    jobjectArray tlvConf = TlvArray(call, c, params->TlvConfigured, "TLV configured");
    jobject pgOper = PgObject(call, c, params->PgOperational, "PG operational");
    jobject pgConf = PgObject(call, c, params->PgConfigured, "PG configured");
    call.Void(info, setCee,
              Args().obj(lldp).obj(dcbx).obj(pfcOper).obj(pfcConf).obj(tlvOper).obj(tlvConf).obj(pgOper).obj(pgConf)
                  .obj(qcnOper).obj(qcnConf));
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetCnaCeeInfo(JNIEnv* env, jobject, jobject host, jobject port,
                                                          jobject info, jint adapterType) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniSetCnaCeeInfo()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jmethodID getMac = call.Method(wwn, "getMac", "()LMac;");
    jclass mac = call.FindClass("Mac");
    jmethodID getMacByte = call.Method(mac, "getMacByte", "(I)B");
    jclass cee = call.FindClass("CnaCeeInfo");
    jclass qcnClass = call.FindClass("CeeQCNInfo");
    jclass featureClass = call.FindClass("CeeFeatureInfo");
    jmethodID getLldp = call.Method(cee, "getLLDPObj", "()LCeeLLDPInfo;");
    jmethodID getDcbx = call.Method(cee, "getDCBXObj", "()LCeeDCBXInfo;");
    call.Method(cee, "getPfcActive", "()LCeePFCInfo;");
    jmethodID getPfcConfig = call.Method(cee, "getPfcConfig", "()LCeePFCInfo;");
    call.Method(cee, "getTlvActive", "(I)LCeeTLVInfo;");
    jmethodID getTlvConfig = call.Method(cee, "getTlvConfig", "(I)LCeeTLVInfo;");
    jmethodID getQcnConfig = call.Method(cee, "getQcnConfig", "()LCeeQCNInfo;");
    jmethodID qcnFeature = call.Method(qcnClass, "getFeature", "()LCeeFeatureInfo;");
    jmethodID qcnModified = call.Method(qcnClass, "isModified", "()Z");
    jmethodID qcnCommit = call.Method(qcnClass, "setCommitStatus", "(I)V");
    jmethodID featureEnabled = call.Method(featureClass, "isEnabled", "()Z");
    call.Method(cee, "getPriorityGroupActive", "()LCeePriorityGroup;");
    jmethodID getPgConfig = call.Method(cee, "getPriorityGroupConfig", "()LCeePriorityGroup;");
    jclass lldpClass = call.FindClass("CeeLLDPInfo");
    jmethodID lldpTx = call.Method(lldpClass, "isTransmitEnabled", "()Z");
    jmethodID lldpPortDesc = call.Method(lldpClass, "isTransmitPortDescEnabled", "()Z");
    jmethodID lldpSysDesc = call.Method(lldpClass, "isTransmitSystemDescEnabled", "()Z");
    jmethodID lldpSysName = call.Method(lldpClass, "isTransmitSystemNameEnabled", "()Z");
    jmethodID lldpSysCap = call.Method(lldpClass, "isTransmitSystemCapEnabled", "()Z");
    jmethodID lldpRx = call.Method(lldpClass, "isReceiveEnabled", "()Z");
    jmethodID lldpModified = call.Method(lldpClass, "isModified", "()Z");
    jmethodID lldpCommit = call.Method(lldpClass, "setCommitStatus", "(I)V");
    jclass dcbxClass = call.FindClass("CeeDCBXInfo");
    jmethodID dcbxEnabled = call.Method(dcbxClass, "isEnabled", "()Z");
    jmethodID dcbxMode = call.Method(dcbxClass, "getDCBXMode", "()I");
    jmethodID dcbxVersion = call.Method(dcbxClass, "getOperatingVersion", "()I");
    jmethodID dcbxMax = call.Method(dcbxClass, "getMaxVersion", "()I");
    jmethodID dcbxModified = call.Method(dcbxClass, "isModified", "()Z");
    jmethodID dcbxCommit = call.Method(dcbxClass, "setCommitStatus", "(I)V");
    jclass tlvClass = call.FindClass("CeeTLVInfo");
    jmethodID tlvModified = call.Method(tlvClass, "isModified", "()Z");
    jmethodID tlvCommit = call.Method(tlvClass, "setCommitStatus", "(I)V");
    jclass pfcClass = call.FindClass("CeePFCInfo");
    jmethodID pfcModified = call.Method(pfcClass, "isModified", "()Z");
    jmethodID pfcCommit = call.Method(pfcClass, "setCommitStatus", "(I)V");
    jclass pgClass = call.FindClass("CeePriorityGroup");
    jmethodID pgModified = call.Method(pgClass, "isModified", "()Z");
    jmethodID pgCommit = call.Method(pgClass, "setCommitStatus", "(I)V");
    const RM_HostAddr hostAddr = call.Host(host, getWwnByte);
    const jnibridge::Addresses a{hostAddr, ReadPort(call, port, adapterType, getWwnByte, getMac, getMacByte)};
    call.Need(info);

    auto params = jnibridge::HeapRecord<RM_CeeParams>(kStatusAllocationFailed);
    uint32_t result = 0;
    auto commit = [&](jobject section, jmethodID setCommit, uint32_t status) {
      call.Void(section, setCommit, Args().i(I(status)));
    };

    jobject dcbx = call.Object(info, getDcbx);
    if (call.Bool(dcbx, dcbxModified)) {
      RM_DcbxPortVars& d = params->DcbxPortVars;
      d.dcbxEnabledFlag = call.Bool(dcbx, dcbxEnabled);
      d.dcbxMode = static_cast<uint32_t>(call.Int(dcbx, dcbxMode));
      d.nOpVersion = static_cast<uint32_t>(call.Int(dcbx, dcbxVersion));
      d.nMaxVersion = static_cast<uint32_t>(call.Int(dcbx, dcbxMax));
      const uint32_t status = RM_CNA_SetDcbxPortVars(a.host, a.port, &d);
      jnibridge::Trace("\n RM_CNA_SetDcbxPortVars moduleStatus=%d", static_cast<int>(status));
      commit(dcbx, dcbxCommit, status);
      result = 0;
    }

    jobject lldp = call.Object(info, getLldp);
    if (call.Bool(lldp, lldpModified)) {
      RM_LldpParams& l = params->Lldp;
      l.transmitFlag = call.Bool(lldp, lldpTx);
      l.bTxPortDescTLV = call.Bool(lldp, lldpPortDesc);
      l.bTxSysDescTLV = call.Bool(lldp, lldpSysDesc);
      l.bTxSysNameTLV = call.Bool(lldp, lldpSysName);
      l.bTxSysCapTLV = call.Bool(lldp, lldpSysCap);
      l.bRxState = call.Bool(lldp, lldpRx);
      const uint32_t status = RM_CNA_SetLldp(a.host, a.port, &l);
      jnibridge::Trace("\n RM_CNA_SetLldp moduleStatus=%d", static_cast<int>(status));
      commit(lldp, lldpCommit, status);
      result = 0;
    }

    jobject pfc = call.Object(info, getPfcConfig);
    if (call.Bool(pfc, pfcModified)) {
      RM_PfcParams& p = params->PfcConfigured;
      result = Convert([&] {
        jclass cls = call.FindClass("CeePFCInfo");
        jmethodID getFeature = call.Method(cls, "getFeature", "()LCeeFeatureInfo;");
        jmethodID getList = call.Method(cls, "getPriorityList", "()[I");
        ReadFeature(call, call.Object(pfc, getFeature), &p.Feature);
        p.pPriorityBitmap = jnibridge::ListBitmap(call, static_cast<jintArray>(call.Object(pfc, getList)));
      });
      if (result == 0) {
        const uint32_t status = RM_CNA_SetPFC(a.host, a.port, &p);
        jnibridge::Trace("\n RM_CNA_SetPFC moduleStatus=%d", static_cast<int>(status));
        commit(pfc, pfcCommit, status);
      }
    }

    jobject tlvs[kTlvWritten];
    bool tlvChanged = false;
    for (jint i = 0; i < kTlvWritten; ++i) {
      tlvs[i] = jnibridge::ObjectA(call, info, getTlvConfig, Args().i(i));
      tlvChanged = call.Bool(tlvs[i], tlvModified) || tlvChanged;
    }
    if (tlvChanged) {
      RM_TlvTable& t = params->TlvConfigured;
      result = Convert([&] {
        jclass cls = call.FindClass("CeeTLVInfo");
        jmethodID getFeature = call.Method(cls, "getFeature", "()LCeeFeatureInfo;");
        jmethodID getSelector = call.Method(cls, "getProtocolSelector", "()I");
        jmethodID getId = call.Method(cls, "getProtocolId", "()I");
        jmethodID getList = call.Method(cls, "getPriorityList", "()[I");
        ReadFeature(call, call.Object(tlvs[0], getFeature), &t.Feature);
        for (jint i = 0; i < kTlvWritten; ++i) {
          const auto id = static_cast<uint32_t>(call.Int(tlvs[i], getId));
          // A second entry without a protocol stays empty.
          if (i > 0 && id == 0) continue;
          RM_TlvEntry& e = t.Entries[i];
          e.protocolSelector = static_cast<uint32_t>(call.Int(tlvs[i], getSelector));
          e.protocolId = id;
          e.priorityBitmap = jnibridge::ListBitmap(call, static_cast<jintArray>(call.Object(tlvs[i], getList)));
        }
      });
      if (result == 0) {
        const uint32_t status = RM_CNA_SetTLV(a.host, a.port, &t);
        jnibridge::Trace("\n RM_CNA_SetTLV status=%d", static_cast<int>(status));
        commit(tlvs[0], tlvCommit, status);
      }
    }

    bool hasQcn = false;
    result = QcnFeature(a, &hasQcn);
    if (hasQcn) {
      jobject qcn = call.Object(info, getQcnConfig);
      if (call.Bool(qcn, qcnModified)) {
        const uint32_t enabled = call.Bool(call.Object(qcn, qcnFeature), featureEnabled);
        RM_QcnSettings settings;
        std::memset(&settings, 0, sizeof settings);
        settings.Feature.bEnabled = settings.Feature.bWilling = settings.Feature.bAdvertise = enabled;
        const uint32_t status = RM_CNA_SetQCN_Params(a.host, a.port, &settings);
        jnibridge::Trace("\n RM_CNA_SetQCN_Params moduleStatus=%d", static_cast<int>(status));
        commit(qcn, qcnCommit, status);
      }
    }

    jobject pg = call.Object(info, getPgConfig);
    if (call.Bool(pg, pgModified)) {
      RM_PgParams& g = params->PgConfigured;
      result = Convert([&] {
        jclass cls = call.FindClass("CeePriorityGroup");
        jmethodID getFeature = call.Method(cls, "getFeature", "()LCeeFeatureInfo;");
        jmethodID getBandwidth = call.Method(cls, "getBandwidthList", "()[I");
        jmethodID getMatrix = call.Method(cls, "getPriorityMatrix", "()[[I");
        jmethodID getPg15 = call.Method(cls, "getPriorityGroup15", "()[I");
        ReadFeature(call, call.Object(pg, getFeature), &g.Feature);
        ReadWords(call, static_cast<jintArray>(call.Object(pg, getBandwidth)), g.bandwidth);
        auto matrix = static_cast<jobjectArray>(call.Object(pg, getMatrix));
        const jsize rows = std::min<jsize>(call.env()->GetArrayLength(matrix), RM_CEE_PRIORITY_GROUPS);
        for (jsize r = 0; r < rows; ++r) {
          auto row = static_cast<jintArray>(call.env()->GetObjectArrayElement(matrix, r));
          call.Check();
          g.priorityBitmap[r] = jnibridge::ListBitmap(call, row);
          call.Drop(row);
        }
        g.pg15Bitmap = jnibridge::ListBitmap(call, static_cast<jintArray>(call.Object(pg, getPg15)));
      });
      if (result == 0) {
        const uint32_t status = RM_CNA_SetPGSetting(a.host, a.port, &g);
        jnibridge::Trace("\n RM_CNA_SetPGSetting moduleStatus=%d", static_cast<int>(status));
        commit(pg, pgCommit, status);
      }
    }
    return I(result);
  });
}

}  // extern "C"
