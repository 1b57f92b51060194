// The DCB and FCoE records of converged ports as they cross the library's
// boundary. All DCB fields are 32-bit integers; flags hold 1 on, 0 off, 2
// unknown; -1 in a field handed to a setter leaves that setting alone.
// Words no operation writes (the "spare" members and the room between the
// slots of the combined blocks) are carried unchanged and mean nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mgmtcore/rm_cna.h"

namespace dcb {

struct CnaLldp {
  int32_t TxState, RxState, PortDescriptionTLV, SystemDescriptionTLV, SystemNameTLV, SystemCapabilitiesTLV;
  int32_t spare[4];
};
static_assert(sizeof(CnaLldp) == 40);

struct CnaDcbxPortVars {
  int32_t DCBXState;  // -1 when DCB is not available
  int32_t OperatingVersion, MaxVersion;
  int32_t DCBXMode;  // 1 CEE, 0 CIN
  int32_t spare[2];
};
static_assert(sizeof(CnaDcbxPortVars) == 24);

struct CnaPfc {
  int32_t PriorityBitMap;
  int32_t zero;
  int32_t Enabled;  // the operational form: OperationalMode
  int32_t Willing, Advertise, Error, Synced;
  int32_t spare[8];
};
static_assert(sizeof(CnaPfc) == 60);

struct CnaPgSetting {
  int32_t valid;  // 1
  int32_t Enabled, Willing, Advertise, Error, Synced;
  int32_t spare[4];
  int32_t Bandwidth[8];           // percent per group
  int32_t PriorityMembership[8];  // bitmap of priorities 0-7 per group
  int32_t NumPGSupported;
  int32_t PG15PriorityMembership;
};
static_assert(sizeof(CnaPgSetting) == 112);

struct CnaTlvEntry {
  int32_t ProtocolSelector, ProtocolID, OUI, PriorityBitMap;
};
inline constexpr uint32_t kCnaTlvEntries = 15;

struct CnaTlvSetting {
  int32_t valid;  // 2
  int32_t Enabled, Willing, Advertise, Error, Synced;
  int32_t spare[4];
  CnaTlvEntry entries[kCnaTlvEntries];  // the list ends at the first ProtocolID 0
};
static_assert(sizeof(CnaTlvSetting) == 280);

struct CnaQcnSetting {
  int32_t zero;
  int32_t marker;  // 3
  int32_t Enabled, Willing, Advertise, Error, Synced;
  int32_t spare[4];
  int32_t CNPVBitMap, ReadyBitMap;
  int32_t spare2[4];
};
static_assert(sizeof(CnaQcnSetting) == 68);

struct CnaCeeParams {
  CnaLldp lldp;
  CnaDcbxPortVars dcbx;
  CnaPfc adminPfc;
  uint8_t room1[60];
  CnaPfc operPfc;
  CnaPgSetting operPg;
  uint8_t room2[136];
  CnaPgSetting adminPg;
  uint8_t room3[12];
  CnaTlvSetting operTlv;
  uint8_t room4[312];
  CnaTlvSetting adminTlv;
  uint8_t room5[16];
  int32_t requestDefaults;  // 1: the get operation answers the default block
  uint8_t room6[12];
};
static_assert(sizeof(CnaCeeParams) == 1520);
static_assert(offsetof(CnaCeeParams, adminPfc) == 64 && offsetof(CnaCeeParams, operPfc) == 184 &&
              offsetof(CnaCeeParams, operPg) == 244 && offsetof(CnaCeeParams, adminPg) == 492 &&
              offsetof(CnaCeeParams, operTlv) == 616 && offsetof(CnaCeeParams, adminTlv) == 1208 &&
              offsetof(CnaCeeParams, requestDefaults) == 1504);

struct CnaQcnParams {
  int32_t valid;  // 1
  CnaQcnSetting admin;
  CnaQcnSetting peer;
  CnaQcnSetting oper;
  int32_t requestDefaults;  // 1: the get operation answers the default block
  uint8_t room[16];
};
static_assert(sizeof(CnaQcnParams) == 228);
static_assert(offsetof(CnaQcnParams, peer) == 72 && offsetof(CnaQcnParams, oper) == 140 &&
              offsetof(CnaQcnParams, requestDefaults) == 208);

// ---- FCoE --------------------------------------------------------------

struct CnaFipParams {
  uint8_t version;  // 1
  uint8_t reserved[3];
  uint8_t fcMap[3];  // most significant byte first
  uint8_t vlanValid;
  uint16_t vlanId;
  uint8_t pad[2];
};
static_assert(sizeof(CnaFipParams) == 12);

struct CnaFcfConnectList {
  uint8_t version;     // 1
  uint8_t numEntries;  // entries found
  uint8_t maxEntries;
  uint8_t reserved;
  uint32_t flags;  // bit 3 use the fabric name, bit 4 the switch name; bits 1 and 2 set when writing
  uint16_t vlanId;
  uint8_t pad[2];
  uint8_t fabricName[8];
  uint8_t switchName[8];
  uint8_t pad2[4];
};
static_assert(sizeof(CnaFcfConnectList) == 32);
inline constexpr uint32_t kFcfFlagFabricName = 1u << 3;
inline constexpr uint32_t kFcfFlagSwitchName = 1u << 4;
inline constexpr uint32_t kFcfFlagsAlwaysSet = (1u << 1) | (1u << 2);

struct CnaFcfEntry {
  uint8_t fabricName[8];
  uint8_t switchName[8];
  uint8_t mac[6];
  uint8_t state;
  uint8_t reserved;
  uint8_t vlanBitmap[512];  // bit k of byte j: VLAN 8j + k
  uint8_t fcMap[3];
  uint8_t reserved2;
  uint32_t keepAlivePeriod;
  uint8_t reserved3[2];
  uint16_t priority;
  uint8_t reserved4[4];
};
static_assert(sizeof(CnaFcfEntry) == 552);
static_assert(offsetof(CnaFcfEntry, priority) == 546);

struct CnaFcfList {
  uint32_t count;  // in: capacity; out: delivered (after a failure: the driver's count)
  uint32_t activeFcfs;
  CnaFcfEntry entries[1];
};
inline constexpr uint32_t kCnaFcfListHeaderSize = 8;

// The exported records are these, field for field.
static_assert(sizeof(CnaLldp) == sizeof(RM_LldpParams) && sizeof(CnaDcbxPortVars) == sizeof(RM_DcbxPortVars));
static_assert(sizeof(CnaPfc) == sizeof(RM_PfcParams) &&
              offsetof(CnaPfc, Enabled) == offsetof(RM_PfcParams, Feature) + offsetof(RM_CeeFeature, bEnabled) &&
              offsetof(CnaPfc, Synced) == offsetof(RM_PfcParams, Feature) + offsetof(RM_CeeFeature, bSync));
static_assert(sizeof(CnaPgSetting) == sizeof(RM_PgParams) &&
              offsetof(CnaPgSetting, Bandwidth) == offsetof(RM_PgParams, bandwidth) &&
              offsetof(CnaPgSetting, PG15PriorityMembership) == offsetof(RM_PgParams, pg15Bitmap));
static_assert(sizeof(CnaTlvSetting) == sizeof(RM_TlvTable) &&
              offsetof(CnaTlvSetting, entries) == offsetof(RM_TlvTable, Entries));
static_assert(sizeof(CnaCeeParams) == sizeof(RM_CeeParams) &&
              offsetof(CnaCeeParams, operPfc) == offsetof(RM_CeeParams, PfcOperational) &&
              offsetof(CnaCeeParams, adminPg) == offsetof(RM_CeeParams, PgConfigured) &&
              offsetof(CnaCeeParams, adminTlv) == offsetof(RM_CeeParams, TlvConfigured) &&
              offsetof(CnaCeeParams, requestDefaults) == offsetof(RM_CeeParams, getDefaults));
static_assert(sizeof(CnaQcnSetting) == sizeof(RM_QcnSettings) &&
              offsetof(CnaQcnSetting, Enabled) == offsetof(RM_QcnSettings, Feature) + offsetof(RM_CeeFeature, bEnabled) &&
              offsetof(CnaQcnSetting, CNPVBitMap) == offsetof(RM_QcnSettings, cnpvBitmap));
static_assert(sizeof(CnaQcnParams) == sizeof(RM_QcnParams) && offsetof(CnaQcnParams, oper) == offsetof(RM_QcnParams, Operational));
static_assert(sizeof(CnaFipParams) == sizeof(RM_CnaFipParams) && offsetof(CnaFipParams, vlanId) == offsetof(RM_CnaFipParams, VlanId));
static_assert(sizeof(CnaFcfConnectList) == sizeof(RM_FcfConnectList) &&
              offsetof(CnaFcfConnectList, flags) == offsetof(RM_FcfConnectList, Entry) &&
              offsetof(CnaFcfConnectList, fabricName) ==
                  offsetof(RM_FcfConnectList, Entry) + offsetof(RM_FcfConnectEntry, FabricName));

}  // namespace dcb
