// The records of the FCoE bridge chip: the chip's reply blocks (all
// little-endian, as the chip sends them) and the records its callers
// receive. Every 32-bit field is a plain word; names follow the chip's own.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"

namespace bridge {

// Chip command codes.
enum OstrelCommandCode : uint32_t {
  kOstrelDownload = 2,
  kOstrelReadMem = 3,
  kOstrelWriteMem = 4,
  kOstrelGetInit = 7,
  kOstrelGetConfig = 8,
  kOstrelGetPortStats = 9,
  kOstrelGetLifStats = 10,
  kOstrelGetAsicStats = 11,
  kOstrelGetLogConfig = 12,
  kOstrelGetLogData = 13,
  kOstrelGetPanicLog = 14,
  kOstrelGetLbMode = 15,
  kOstrelSetPfcConfig = 16,
  kOstrelSetFcoePriority = 17,
  kOstrelSetUifPortType = 18,
  kOstrelDiagnostic = 19,
  kOstrelLoopback = 20,
  kOstrelGetSfpData = 22,
  kOstrelSetFruData = 23,
  kOstrelGetFruData = 24,
  kOstrelSetParam25 = 25,
  kOstrelGetDiagLog = 32,
  kOstrelPanic = 33,
  kOstrelSetFipParams = 34,
  kOstrelGetFipParams = 35,
  kOstrelGetFcfList = 36,
  kOstrelSetEtsPg = 41,
  kOstrelGetEtsPg = 42,
  kOstrelSetParam43 = 43,
  kOstrelGetCeeParam44 = 44,
  kOstrelGetDcbxVersion = 45,
  kOstrelReset = 0x80000001,
  kOstrelSetMode = 0x80000002,
};

// Reply sizes of the fixed reads (status word included).
inline constexpr uint32_t kPortStatsReplySize = 412;
inline constexpr uint32_t kLifStatsReplySize = 68;
inline constexpr uint32_t kAsicStatsReplySize = 1532;
inline constexpr uint32_t kDiagLogReplySize = 2056;
inline constexpr uint32_t kFruDataReplySize = 24;
inline constexpr uint32_t kSfpPageSize = 256;

inline constexpr uint32_t kFwTypeOperational = 0xABCD0001;
inline constexpr uint32_t kFwTypeGolden = 0xABCD0002;
inline constexpr uint32_t kFwTypeDiagnostic = 0xABCD0003;

struct OstrelInit {
  uint32_t status;
  uint32_t BBCredit;
  uint32_t FrameSize;
  uint8_t FwVersion[4];  // b0..b3, never swapped; b3 the major version
  uint32_t ResetStatus;
  uint32_t MaintStatus;  // 0 normal, 1 maintenance
  uint32_t FwType;
  uint32_t FruDataValid;
};
static_assert(sizeof(OstrelInit) == 32);

// Pairs are indexed by chip port (channel) 0 and 1.
struct OstrelConfig {
  uint32_t status;
  uint32_t PauseType[2];
  uint32_t Priority[2];
  uint32_t FcoeCos[2];
  uint32_t UifPortType[2];
  uint32_t LogConfigSize;
  uint32_t PanicLogSize;
  uint32_t DcxPresent[2];
  uint32_t CurrentPauseType[2];
  uint32_t CurrentPriority[2];
  uint32_t CurrentFcoeCos[2];
  uint32_t CurrentUifPortType[2];
  uint32_t FcoeFormat;
  uint32_t FcoeFormatCurrent;
  uint32_t FcoeFormatSupported;
};
static_assert(sizeof(OstrelConfig) == 96);

// The chip's values of one board's chip port.
struct OstrelParams {
  uint8_t FwVersion[4];
  uint32_t ResetStatus;
  uint32_t MaintStatus;
  uint32_t FwType;
  uint32_t DcxPresent;
  uint32_t LogConfigSize;
  uint32_t PanicLogSize;
  uint32_t FcoeFormatSupported;
  uint32_t ConfigPauseType;
  uint32_t ConfigPriority;
  uint32_t ConfigFcoeCos;
  uint32_t ConfigUifPortType;
  uint32_t FcoeFormat;
  uint32_t CurrentPauseType;
  uint32_t CurrentPriority;
  uint32_t CurrentFcoeCos;
  uint32_t CurrentUifPortType;
  uint32_t FcoeFormatCurrent;
};
static_assert(sizeof(OstrelParams) == 72);

struct OstrelFruData {
  uint32_t status;
  uint32_t Mac0Low, Mac0High, Mac1Low, Mac1High;
  uint32_t Flags;
};
static_assert(sizeof(OstrelFruData) == kFruDataReplySize);

// Reply of GetLogConfig: a header, then one entry per log.
struct OstrelLogEntry {
  uint16_t LogId;
  uint16_t Entries;
  uint16_t Size;
  uint16_t reserved;
  char Name[20];
};
static_assert(sizeof(OstrelLogEntry) == 28);
inline constexpr uint32_t kLogTableHeaderSize = 8;
inline constexpr uint32_t kLogRingHeaderSize = 8;
inline constexpr uint32_t kPanicRecordHeaderSize = 160;

struct CeeAddlParams {
  uint32_t version;      // 1
  uint32_t value44;      // the value of chip command 44
  uint32_t dcbxVersion;  // 1-4, or kDcbxPreCee
};
static_assert(sizeof(CeeAddlParams) == 12);
inline constexpr uint32_t kDcbxPreCee = 0x80000000;

struct EtsPgSet {
  uint32_t count;
  uint8_t priorityBitmap[8];  // bit n = priority n
  uint8_t bandwidth[8];       // percent
};
static_assert(sizeof(EtsPgSet) == 20);

struct EtsPgInfo {
  uint32_t numPriorityGroups;
  uint32_t dcbxSynced;
  EtsPgSet current;
  EtsPgSet configured;
  uint8_t groupWords[8];  // the low byte of each of the chip's eight group words
  uint8_t fixedA[8];      // 1, 2, then zeros
  uint8_t fixedB[8];      // 2, 3, 3, then zeros
};
static_assert(sizeof(EtsPgInfo) == 72);

// FIP off: fcMap (24 bits) at 8 and the VLAN id at 12; FIP on: the names,
// the address modes (bit 0 SPMA, bit 1 FPMA), the timeout and the VLAN id.
struct FcoeFipParams {
  uint32_t version;  // 1
  uint8_t fipMode;   // 0 off, 1 on
  uint8_t pad[3];
  union {
    struct {
      uint32_t fcMap;
      uint16_t vlanId;
      uint8_t pad[10];
    } off;
    struct {
      uint8_t switchName[8];
      uint8_t fabricName[8];
    } on;
  };
  uint8_t supportedAddressModes;
  uint8_t preferredAddressMode;
  uint16_t discoveryTimeout;
  uint16_t vlanId;
  uint16_t pad2;
};
static_assert(sizeof(FcoeFipParams) == 32);

struct OstrelFcfEntry {
  uint8_t mac[6];
  uint16_t vlanId;
  uint8_t switchName[8];
  uint8_t fabricName[8];
  uint32_t fcMap;
  uint32_t keepAlivePeriod;
  uint16_t state;
  uint16_t controlFlags;
  uint16_t addressModes;
  uint16_t priority;
};
static_assert(sizeof(OstrelFcfEntry) == 40);

// 'count' entries follow the header.
struct OstrelFcfList {
  uint32_t count;  // in: capacity; out: delivered (or needed, with status 7)
  uint32_t activeFcfs;
  OstrelFcfEntry entries[1];
};
inline constexpr uint32_t kFcfListHeaderSize = 8;

// The exported records are these, field for field.
static_assert(sizeof(OstrelParams) == sizeof(RM_OstrelParams) &&
              offsetof(OstrelParams, DcxPresent) == offsetof(RM_OstrelParams, DcxPresent) &&
              offsetof(OstrelParams, CurrentUifPortType) == offsetof(RM_OstrelParams, CurrentUifPortType));
static_assert(sizeof(CeeAddlParams) == sizeof(RM_CeeAddlParams) &&
              offsetof(CeeAddlParams, dcbxVersion) == offsetof(RM_CeeAddlParams, DcbxMode));
static_assert(sizeof(EtsPgInfo) == sizeof(RM_EtsPgInfo) && offsetof(EtsPgInfo, groupWords) == offsetof(RM_EtsPgInfo, MaxBandwidth));
static_assert(sizeof(FcoeFipParams) == sizeof(RM_FcoeFipParams) &&
              offsetof(FcoeFipParams, supportedAddressModes) == offsetof(RM_FcoeFipParams, SupportedAddrMode) &&
              offsetof(FcoeFipParams, vlanId) == offsetof(RM_FcoeFipParams, VlanId));

}  // namespace bridge
