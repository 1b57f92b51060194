// The frame every request of the library stands on: the 28-byte miniport
// request header, the control codes, the library's lock object and its
// version text.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>

#include "plat/bytes.h"
#include "plat/sync.h"

namespace zdl {

// Miniport request header (SRB_IO_CONTROL), little-endian, at the start of
// every request buffer; the payload follows at offset 28.
namespace srb {
inline constexpr uint32_t kHeaderLength = 28;
inline constexpr uint32_t kOffHeaderLength = 0;
inline constexpr uint32_t kOffSignature = 4;
inline constexpr uint32_t kOffTimeout = 12;
inline constexpr uint32_t kOffControlCode = 16;
inline constexpr uint32_t kOffReturnCode = 20;
inline constexpr uint32_t kOffLength = 24;
inline constexpr uint32_t kDefaultTimeout = 20;
inline constexpr const char kAdapterSignature[] = "ZK7300";
inline constexpr const char kHbaApiSignature[] = "HBAAPI";
}  // namespace srb

// IOCTL_SCSI_MINIPORT: every miniport request goes through it.
inline constexpr uint32_t kIoctlScsiMiniport = 0x4D008;

// Control codes of the requests this library sends.
namespace cc {
inline constexpr uint32_t kReturnInfo = 0x80000100;            // IOCTL_ZK7300_RETURN_INFO
inline constexpr uint32_t kIssueMb = 0x80000106;               // IOCTL_ZK7300_ISSUEMB
inline constexpr uint32_t kIssueParse = 0x80000116;            // IOCTL_ZK7300_ISSUE_PARSE
inline constexpr uint32_t kInquireScsiId = 0x8000011B;         // IOCTL_ZK7300_INQUIRE_SCSIID (virtual-port bits)
inline constexpr uint32_t kGetCtInfo = 0x8000011C;             // IOCTL_GET_CT_INFO
inline constexpr uint32_t kScsiPassThrough = 0x8000011D;       // SCSI pass-through by path and target id
inline constexpr uint32_t kInquireNodeList = 0x8000011E;       // IOCTL_ZKX900_INQUIRE_NODELIST (virtual-port bits)
inline constexpr uint32_t kResetAdapter = 0x80000127;          // IOCTL_ZKX900_RESET_ADAPTER
inline constexpr uint32_t kSetDumpEnv = 0x80000128;            // IOCTL_ZKX900_SET_DUMPENV
inline constexpr uint32_t kGetDrvDumpRegion = 0x80000129;      // IOCTL_ZKX900_GETDRVDUMP_REGION
inline constexpr uint32_t kDrvDumpEvent = 0x8000012A;          // IOCTL_ZKX900_DRVDUMP_EVENT
inline constexpr uint32_t kLoopbackTest = 0x8000012B;          // IOCTL_ZKX900_LOOPBACK_TEST
inline constexpr uint32_t kIssueElsCmd = 0x80000132;           // IOCTL_ZK7300_ISSUE_ELS_CMD
inline constexpr uint32_t kFcpCommand = 0x80000134;            // one FCP command by target WWPN
inline constexpr uint32_t kGetDrvInfo = 0x80000135;            // IOCTL_ZKX900_GETDRV_INFO
inline constexpr uint32_t kGetVpd = 0x80000136;                // IOCTL_GET_VPD
inline constexpr uint32_t kMailboxData = 0x80000138;           // mailbox with data buffers (0x84)
inline constexpr uint32_t kTemperatureEvent = 0x8000013A;      // IOCTL_ZKX900_TEMPERATURE_EVENT
inline constexpr uint32_t kMailboxExtData = 0x8000013B;        // mailbox with extension data
inline constexpr uint32_t kOstrelIssueMb = 0x8000013D;         // IOCTL_OSTREL_ISSUEMB
inline constexpr uint32_t kReadEventLog = 0x8000013E;          // read event log mailbox (0x38)
inline constexpr uint32_t kIssueMbV2 = 0x80000143;             // IOCTL_ZKX900_ISSUEMB_V2
inline constexpr uint32_t kHbaAdapterAttributes = 0x80000203;  // IOCTL_HBA_GET_ADAPTER_ATTRIBUTES
inline constexpr uint32_t kHbaPortAttributes = 0x80000204;     // IOCTL_HBA_GET_ADAPTER_PORT_ATTRIBUTES
inline constexpr uint32_t kCtPassThrough = 0x80000208;         // IOCTL_GET_CT_INFO, "HBAAPI": CT to a fabric service or a WWN
inline constexpr uint32_t kHbaRefresh = 0x80000213;            // IOCTL_HBA_REFRESH_INFORMATION
inline constexpr uint32_t kNvmeSubsystems = 0x80000242;        // NVMe subsystems behind one target port
inline constexpr uint32_t kNvmeAdminCommand = 0x80000243;      // one NVMe admin command
inline constexpr uint32_t kNpivCreate = 0x80000311;            // IOCTL_ZKX900_NPIV_APP_CREATE
inline constexpr uint32_t kNpivDelete = 0x80000312;            // IOCTL_ZKX900_NPIV_DELETE
inline constexpr uint32_t kNpivQuery = 0x80000314;             // IOCTL_ZKX900_NPIV_QUERY
inline constexpr uint32_t kNpivPortAttributes = 0x80000315;    // IOCTL_ZKX900_NPIV_PORTATTRIB
inline constexpr uint32_t kNpivGetList = 0x80000316;           // IOCTL_ZKX900_NPIV_GETLIST
inline constexpr uint32_t kNpivResource = 0x80000317;          // IOCTL_ZKX900_NPIV_RESOURCE
inline constexpr uint32_t kNpivSetupStats = 0x80000318;        // IOCTL_ZKX900_NPIV_SETUPSTATS
inline constexpr uint32_t kNpivGetStats = 0x80000319;          // IOCTL_ZKX900_NPIV_GETSTATS
inline constexpr uint32_t kFcpTargetMapping = 0x8000031A;      // FCP target mapping of a local port (virtual-port bits)
inline constexpr uint32_t kNpivGetVpiId = 0x8000031B;          // IOCTL_ZKX900_NPIV_GETVPIID
inline constexpr uint32_t kForceWmiEvent = 0x80000999;         // IOCTL_ZKX900_FORCE_WMI_EVENT
inline constexpr uint32_t kMgmtDeviceStart = 0x800001AB;       // sent once to each accepted board's management device
// In-band management: plain controls on the management device.
inline constexpr uint32_t kRegisterCtEvent = 0x800001AC;       // IOCTL_ZDL_REGISTER_CT_EVENT
inline constexpr uint32_t kSendMgmtCmd = 0x800001B0;           // IOCTL_ZDL_SEND_MGMT_CMD
inline constexpr uint32_t kSendMgmtRsp = 0x800001BC;           // IOCTL_ZDL_SEND_MGMT_RSP
inline constexpr uint32_t kRecvNotification = 0x800001C0;      // IOCTL_ZDL_RECV_NOTIFICATION
inline constexpr uint32_t kCancelReceive = 0x800001CC;         // IOCTL_ZDL_CANCEL_RECEIVE
inline constexpr uint32_t kDoRecv = 0x800001D0;                // IOCTL_ZDL_DO_RECV
}  // namespace cc

// Fields inside request buffers (little-endian, the host order): plat/bytes.h.

// Fill HeaderLength 28, Timeout 20, ControlCode and Length of a zero-filled
// buffer of 'totalSize' bytes. The caller copies the signature.
void InitSrbHeader(uint32_t totalSize, uint32_t controlCode, uint8_t* buffer);
// Copy a six-character signature and its two zero bytes.
void setSignature(uint8_t* buffer, const char* signature);
uint32_t srbReturnCode(const uint8_t* buffer);

// The lock object of every list of the library: a critical section and
// three counters (waiting, entered, left) that nothing reads.
struct ZDL_Lock {
  plat::CriticalSection cs;
  std::atomic<uint32_t> waiting{0};
  std::atomic<uint32_t> entered{0};
  std::atomic<uint32_t> left{0};
};
void zdlLockInit(ZDL_Lock& lock);
void zdlLockDelete(ZDL_Lock& lock);
void zdlLockEnter(ZDL_Lock& lock);
void zdlLockLeave(ZDL_Lock& lock);

// Scoped enter/leave of a ZDL_Lock.
class ZdlLockGuard {
 public:
  explicit ZdlLockGuard(ZDL_Lock& lock) : lock_(lock) { zdlLockEnter(lock_); }
  ~ZdlLockGuard() { zdlLockLeave(lock_); }
  ZdlLockGuard(const ZdlLockGuard&) = delete;
  ZdlLockGuard& operator=(const ZdlLockGuard&) = delete;

 private:
  ZDL_Lock& lock_;
};

inline constexpr const char kLibVersion[] = "11.4.204.8";
inline constexpr const char kPlatformTag[] = "   X86";

}  // namespace zdl
